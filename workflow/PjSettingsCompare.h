#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "settings/CL_cls_PjSettings.h"

// The keys and values of a setting as its settings-file section holds them, as "Key=Value" lines.
QStringList PjSettingsKeyValueLines(const TPjSettings& a_PjSettings);

// One row of a setting as the windows show it: the caption the user sees and the value as shown
// ("19200 bps", "偶数", "3 秒", "50,4F,4E,0D").
struct TPjSettingRow {
    QString Caption;
    QString Value;
    // A projector command in the command byte notation.
    bool IsCmd = false;
};

// The rows the controller holds of a setting, in the order the views list them: baud rate,
// parity, flow control, the two timing values, then the five commands of kPjCmdRows.
std::vector<TPjSettingRow> PjSettingRows(const TPjSettings& a_PjSettings);

// One item in which what was read back differs from what was written, with the row's caption.
struct TPjSettingsDifference {
    QString Caption;
    QString Written;
    QString Read;
    bool IsCmd = false;
    bool operator==(const TPjSettingsDifference&) const = default;
};

// Compares the setting written to a controller port with the one read back from it: baud rate,
// parity, flow control, both timing values and the five commands (commands without regard to the
// case of their hexadecimal digits). Name, id and type are the tool's own and not compared. A
// null setting stands for a port without a setting; when only one side has a setting, the one
// difference has the caption "設定".
std::vector<TPjSettingsDifference> CompareWrittenAndRead(const TPjSettings* a_Written,
                                                         const TPjSettings* a_Read);

namespace VerifyTexts {
inline const QString kMatch = QStringLiteral("照合: 一致");
inline const QString kMismatch = QStringLiteral("照合: 不一致");
inline const QString kWrittenLabel = QStringLiteral("書き込み");
inline const QString kReadLabel = QStringLiteral("読み込み");

// The readable list of differences: per difference its caption on one line, then the written
// and the read value on a line each, aligned under each other ("　書き込み：31,[0D]"). The bytes
// of a command that differ are in brackets ("31,[0D]" / "31,[0A]"), bytes only one side has
// marked on that side; an empty value reads "（なし）".
QStringList DifferenceLines(const std::vector<TPjSettingsDifference>& a_Differences);

// One difference on one line, for the log: "<caption>: 書き込み=<value> 読み込み=<value>".
QString DifferenceLogLine(const TPjSettingsDifference& a_Difference);
} // namespace VerifyTexts
