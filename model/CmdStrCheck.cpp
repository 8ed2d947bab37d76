/*
 * Checks projector command text. The unnamed helpers judge single characters and single
 * comma-separated items; IsValidCmdStr applies them to a whole command.
 * GetCmdStr_FromCheckedWireStr checks only the wire framing (count digits and body length),
 * converts the body with GetCmdStr_FromWireStr, and lets IsValidCmdStr judge the converted text.
 */
#include "model/CmdStrCheck.h"

#include <QStringList>

#include "model/CL_Defines.h"
#include "model/CL_Funcs.h"

namespace {

// Space and every control character, including tab, CR, LF and NUL.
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
    // "**" is only accepted whole; "*5" or "5*" fails the hex test.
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
    // The item limit is tested only after every item passed, so an overlong list of good items
    // still fails here.
    return items.size() <= kMaxCmdItems;
}

bool GetCmdStr_FromCheckedWireStr(const QString& a_WireStr, QString& a_CmdStr) {
    const auto isDigit = [](QChar a_Char) { return a_Char >= u'0' && a_Char <= u'9'; };
    if (a_WireStr.size() < 2 || !isDigit(a_WireStr.at(0)) || !isDigit(a_WireStr.at(1))) {
        return false;
    }
    const int count = a_WireStr.left(2).toInt();
    const QString body = a_WireStr.mid(2);
    // For "0350514E" the count is 3 and the body "50514E" has 6 characters, so it passes; a 5- or
    // 7-character body fails.
    if (count > kMaxCmdItems || body.size() != count * 2) {
        return false;
    }
    const QString cmd = GetCmdStr_FromWireStr(body);
    if (!IsValidCmdStr(cmd)) {
        return false;
    }
    // a_CmdStr is written only on success.
    a_CmdStr = cmd;
    return true;
}
