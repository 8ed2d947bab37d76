#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// CP932 through Windows' own code page 932 (a Qt built without ICU has no converter for it).
// Both directions are strict: a byte sequence that is no CP932, a character that CP932 cannot
// hold or a conversion that does not come back to the same bytes or text gives nothing.
std::optional<QString> DecodeCp932_Windows(const QByteArray& a_Bytes);
std::optional<QByteArray> EncodeCp932_Windows(const QString& a_Text);
