// The two notations of a projector command, the command check and the byte building of the
// projector test, fed arbitrary texts and commands built from arbitrary bytes.
//
// Input: byte 0 bit 0 reads the rest as UTF-8 (else as Latin-1); the text is checked as it is,
// and a command of one item per byte (two hexadecimal digits, or "**") is built from it.
// Invariants: nothing crashes; the wire notation counts the items and drops only the commas; a
// command that passes the check comes back unchanged from the wire notation, also through the
// controller link's report handling, and its test bytes are one byte per item.

#include <QByteArray>
#include <QStringList>
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "link/DebugLog.h"
#include "link/dm_IF_ForHardware.h"
#include "link/dm_IF_Pj.h"
#include "model/CL_Defines.h"
#include "model/CL_Funcs.h"
#include "model/CmdStrCheck.h"

namespace {

int ItemCount(const QString& a_CmdStr) {
    return a_CmdStr.isEmpty() ? 0 : int(a_CmdStr.count(u',')) + 1;
}

void CheckWireOf(const QString& a_CmdStr) {
    const QString wire = GetWireStr_FromCmdStr(a_CmdStr);
    const QString count = FormatPadded(ItemCount(a_CmdStr), 2);
    QString body = a_CmdStr;
    body.remove(u',');
    FuzzCheck(wire == count + body, "the wire notation is not the count and the items",
              [&]() -> QString { return a_CmdStr + QStringLiteral(" -> ") + wire; });
}

// Characters are paired into items; a "+" is an item by itself; an odd last character drops.
void CheckCmdOfWire(const QString& a_WireStr) {
    const QString cmd = GetCmdStr_FromWireStr(a_WireStr);
    if (a_WireStr.contains(u'+') || a_WireStr.contains(u',')) {
        return;
    }
    if (a_WireStr.size() <= 1) {
        FuzzCheck(cmd == a_WireStr, "a text of one character did not pass unchanged",
                  [&]() -> QString { return cmd; });
        return;
    }
    QString joined = cmd;
    joined.remove(u',');
    FuzzCheck(joined == a_WireStr.left(a_WireStr.size() & ~qsizetype(1)),
              "the wire characters were not kept in order",
              [&]() -> QString { return a_WireStr + QStringLiteral(" -> ") + cmd; });
    for (const QString& item : cmd.split(u',')) {
        FuzzCheck(item.size() == 2, "an item of the command notation is not two characters",
                  [&]() -> QString { return cmd; });
    }
}

void CheckTestBytes(const QString& a_CmdStr, bool a_Valid) {
    QByteArray bytes("stale");
    const bool ok = DoProcess_MakeTestCmd(a_CmdStr, bytes);
    if (!ok) {
        FuzzCheck(!a_Valid, "the test bytes of a valid command could not be built",
                  [&]() -> QString { return a_CmdStr; });
        FuzzCheck(bytes.isEmpty(), "a failed byte building left bytes");
        return;
    }
    FuzzCheck(bytes.size() == ItemCount(a_CmdStr), "not one test byte per item",
              [&]() -> QString { return a_CmdStr; });
    FuzzCheck(FormatTestBytes(bytes).size() == 3 * bytes.size(), "the log text of bytes is wrong");
    if (!a_Valid) {
        return;
    }
    const QStringList items = a_CmdStr.isEmpty() ? QStringList() : a_CmdStr.split(u',');
    for (qsizetype i = 0; i < items.size(); ++i) {
        const int expected = items[i] == QStringLiteral("**") ? 0x2A : items[i].toInt(nullptr, 16);
        FuzzCheck(uchar(bytes[i]) == expected, "a test byte differs from its item",
                  [&]() -> QString { return a_CmdStr; });
    }
}

void CheckRoundTrip(const QString& a_CmdStr) {
    const QString wire = GetWireStr_FromCmdStr(a_CmdStr);
    FuzzCheck(wire.left(2).toInt() == ItemCount(a_CmdStr), "the count digits are wrong",
              [&]() -> QString { return wire; });
    FuzzCheck(GetCmdStr_FromWireStr(wire.mid(2)) == a_CmdStr,
              "a valid command did not survive the wire notation",
              [&]() -> QString { return a_CmdStr; });
    // The check the link applies to a command in the controller's answer takes it unchanged.
    QString reported = QStringLiteral("stale");
    FuzzCheck(GetCmdStr_FromCheckedWireStr(wire, reported) && reported == a_CmdStr,
              "a valid command reported by the controller came back changed",
              [&]() -> QString { return a_CmdStr; });
}

void CheckText(const QString& a_Text) {
    CheckWireOf(a_Text);
    CheckCmdOfWire(a_Text);
    const QString trimmed = TrimBlanksAndControls(a_Text);
    const bool valid = IsValidCmdStr(trimmed);
    if (valid) {
        FuzzCheck(ItemCount(trimmed) <= kMaxCmdItems, "a valid command has too many items");
        CheckRoundTrip(trimmed);
    }
    CheckTestBytes(trimmed, valid);
    QByteArray untrimmed;
    (void)DoProcess_MakeTestCmd(a_Text, untrimmed);
}

// One item per byte: "**" for some byte values, else two hexadecimal digits in either case.
QString CommandOf(const QByteArray& a_Bytes) {
    QStringList items;
    for (const char c : a_Bytes.left(kMaxCmdItems + 2)) {
        const auto b = uchar(c);
        if (b % 17 == 16) {
            items.append(QStringLiteral("**"));
        } else {
            const QString hex = QStringLiteral("%1").arg(uint(b), 2, 16, QChar(u'0'));
            items.append((b & 1) != 0 ? hex.toUpper() : hex);
        }
    }
    return items.join(u',');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* a_Data, std::size_t a_Size) {
    EnsureCoreApplication();
    if (a_Size == 0) {
        return 0;
    }
    const QByteArray rest(reinterpret_cast<const char*>(a_Data) + 1, qsizetype(a_Size - 1));
    const QString text = (a_Data[0] & 1) != 0 ? QString::fromUtf8(rest) : QString::fromLatin1(rest);
    CheckText(text);
    const QString command = CommandOf(rest);
    FuzzCheck(IsValidCmdStr(command) == (ItemCount(command) <= kMaxCmdItems),
              "the check disagrees with the item limit", [&]() -> QString { return command; });
    CheckText(command);
    return 0;
}
