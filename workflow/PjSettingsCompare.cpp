/*
 * Turns a projector setting into captioned display rows and "Key=Value" lines, compares a written
 * setting with the one read back, and formats the differences for the windows and the log.
 * PjSettingRows fixes one row order, which lets CompareWrittenAndRead pair the two sides' rows by
 * index. Each difference keeps the row's IsCmd flag, so MarkedValues can bracket only the
 * differing bytes of command rows. Values are compared without regard to letter case.
 */
#include "workflow/PjSettingsCompare.h"

#include <algorithm>
#include <utility>

#include "settings/PjCmdTable.h"
#include "settings/SettingsIni.h"

namespace {

const QString kSettingCaption = QStringLiteral("設定");
const QString kEmptyValue = QStringLiteral("（なし）");

// Gives the texts for the one difference reported when only one side has a setting.
QString SettingPresence(const TPjSettings* a_PjSettings) {
    return a_PjSettings != nullptr ? QStringLiteral("あり") : QStringLiteral("なし");
}

QString Seconds(qint32 a_Value) {
    return QString::number(a_Value) + QStringLiteral(" 秒");
}

QString Bracketed(const QString& a_Byte) {
    return u'[' + a_Byte + u']';
}

// The two values of a difference as the texts show them, the differing bytes of a command marked.
std::pair<QString, QString> MarkedValues(const TPjSettingsDifference& a_Difference) {
    // A non-command value is shown whole, and an empty one reads kEmptyValue.
    if (!a_Difference.IsCmd) {
        return {a_Difference.Written.isEmpty() ? kEmptyValue : a_Difference.Written,
                a_Difference.Read.isEmpty() ? kEmptyValue : a_Difference.Read};
    }
    // SkipEmptyParts drops empty pieces, so "31,,0D" gives two bytes and an empty value gives
    // none.
    const QStringList written = a_Difference.Written.split(u',', Qt::SkipEmptyParts);
    const QStringList read = a_Difference.Read.split(u',', Qt::SkipEmptyParts);
    QStringList markedWritten;
    QStringList markedRead;
    // Runs to the longer list, and a byte only one side has counts as differing: "31,0D" against
    // "31" gives "31,[0D]" and "31".
    for (qsizetype i = 0; i < std::max(written.size(), read.size()); ++i) {
        // Bytes are compared without regard to case, so "0d" against "0D" stays unmarked.
        const bool same = i < written.size() && i < read.size() &&
                          written[i].compare(read[i], Qt::CaseInsensitive) == 0;
        if (i < written.size()) {
            markedWritten.append(same ? written[i] : Bracketed(written[i]));
        }
        if (i < read.size()) {
            markedRead.append(same ? read[i] : Bracketed(read[i]));
        }
    }
    const auto joined = [](const QStringList& a_Bytes) {
        return a_Bytes.isEmpty() ? kEmptyValue : a_Bytes.join(u',');
    };
    return {joined(markedWritten), joined(markedRead)};
}

} // namespace

QStringList PjSettingsKeyValueLines(const TPjSettings& a_PjSettings) {
    QStringList lines;
    for (const auto& [key, value] : PjSettingsKeyValues(a_PjSettings)) {
        lines.append(key + u'=' + value);
    }
    return lines;
}

std::vector<TPjSettingRow> PjSettingRows(const TPjSettings& a_PjSettings) {
    const TMyComPortSettings& com = a_PjSettings.ComPortSettings();
    const TCmdSettings& timing = a_PjSettings.CmdSettings();
    std::vector<TPjSettingRow> rows{
        {QStringLiteral("ボーレート"),
         QString::number(BaudRateValue(com.Baudrate())) + QStringLiteral(" bps")},
        {QStringLiteral("パリティビット"), GetCaption_Parity(com.Parity())},
        {QStringLiteral("フロー制御"), GetCaption_FlowControl(com.FlowControl())},
        {QStringLiteral("疎通確認時のコマンド送信間隔"),
         Seconds(timing.CmdResponseCheckInterval())},
        {QStringLiteral("コマンド受信タイムアウト"), Seconds(timing.CmdReceiveTimeout())},
    };
    // Command rows follow the fixed rows in kPjCmdRows order, each read through the table's member
    // pointer and flagged IsCmd.
    for (const TPjCmdRow& row : kPjCmdRows) {
        rows.push_back({row.Caption.toString(), a_PjSettings.CmdList().*row.Member, true});
    }
    return rows;
}

std::vector<TPjSettingsDifference> CompareWrittenAndRead(const TPjSettings* a_Written,
                                                         const TPjSettings* a_Read) {
    // Both null means no difference; one null gives a single "設定" row with "あり"/"なし" on each side.
    if (a_Written == nullptr || a_Read == nullptr) {
        if (a_Written == a_Read) {
            return {};
        }
        return {{kSettingCaption, SettingPresence(a_Written), SettingPresence(a_Read)}};
    }
    const std::vector<TPjSettingRow> written = PjSettingRows(*a_Written);
    const std::vector<TPjSettingRow> read = PjSettingRows(*a_Read);
    std::vector<TPjSettingsDifference> differences;
    // Indexing read by written's index holds because both lists come from PjSettingRows and have
    // the same length; the written row supplies the caption and IsCmd.
    for (std::size_t i = 0; i < written.size(); ++i) {
        // A case-insensitive compare, so "50,4f,4e,0d" equals "50,4F,4E,0D" and is not reported.
        if (written[i].Value.compare(read[i].Value, Qt::CaseInsensitive) != 0) {
            differences.push_back(
                {written[i].Caption, written[i].Value, read[i].Value, written[i].IsCmd});
        }
    }
    return differences;
}

QStringList VerifyTexts::DifferenceLines(const std::vector<TPjSettingsDifference>& a_Differences) {
    // Both labels are four full-width characters, so the values begin in the same column.
    QStringList lines;
    for (const TPjSettingsDifference& difference : a_Differences) {
        const auto [written, read] = MarkedValues(difference);
        lines.append(difference.Caption);
        lines.append(QStringLiteral("　") + kWrittenLabel + QStringLiteral("：") + written);
        lines.append(QStringLiteral("　") + kReadLabel + QStringLiteral("：") + read);
    }
    return lines;
}

QString VerifyTexts::DifferenceLogLine(const TPjSettingsDifference& a_Difference) {
    const auto [written, read] = MarkedValues(a_Difference);
    return QStringLiteral("%1: %2=%3 %4=%5")
        .arg(a_Difference.Caption, kWrittenLabel, written, kReadLabel, read);
}
