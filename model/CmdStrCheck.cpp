#include "model/CmdStrCheck.h"

#include <QStringList>

#include "model/CL_Defines.h"

namespace {

bool IsLowChar(QChar a_Char) {
    return a_Char.unicode() <= 0x20;
}

bool IsHexDigit(QChar a_Char) {
    const char16_t c = a_Char.unicode();
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

bool IsValidCmdItem(const QString& a_Item) {
    if (a_Item.size() != 2) {
        return false;
    }
    if (a_Item == QStringLiteral("**")) {
        return true;
    }
    return IsHexDigit(a_Item.at(0)) && IsHexDigit(a_Item.at(1));
}

} // namespace

QString TrimBlanksAndControls(const QString& a_Str) {
    qsizetype first = 0;
    qsizetype last = a_Str.size();
    while (first < last && IsLowChar(a_Str.at(first))) {
        ++first;
    }
    while (last > first && IsLowChar(a_Str.at(last - 1))) {
        --last;
    }
    return a_Str.mid(first, last - first);
}

bool IsValidCmdStr(const QString& a_CmdStr) {
    if (a_CmdStr.isEmpty()) {
        return true;
    }
    const QStringList items = a_CmdStr.split(QLatin1Char(','));
    for (const QString& item : items) {
        if (!IsValidCmdItem(item)) {
            return false;
        }
    }
    return items.size() <= kMaxCmdItems;
}
