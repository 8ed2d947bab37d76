#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Byte-level access to the files the settings tests write and compare.

inline QString TestDataPath(const QString& a_FileName) {
    return QStringLiteral(KVX_SETTINGS_TEST_DATA "/") + a_FileName;
}

inline QByteArray ReadBytes(const QString& a_Path) {
    QFile file(a_Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

inline bool WriteBytes(const QString& a_Path, const QByteArray& a_Bytes) {
    QFile file(a_Path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(a_Bytes) == a_Bytes.size();
}

// CR LF line ends for a test text written with "\n".
inline QByteArray Crlf(const char* a_Text) {
    return QByteArray(a_Text).replace("\n", "\r\n");
}
