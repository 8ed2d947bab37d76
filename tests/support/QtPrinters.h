#pragma once

#include <QByteArray>
#include <QString>
#include <ostream>

// Lets GoogleTest print Qt texts in its failure messages.
inline void PrintTo(const QString& a_Str, std::ostream* a_Os) {
    *a_Os << '"' << a_Str.toStdString() << '"';
}

inline void PrintTo(const QByteArray& a_Bytes, std::ostream* a_Os) {
    *a_Os << '"' << a_Bytes.toPercentEncoding(" @?>=:,*").toStdString() << '"';
}
