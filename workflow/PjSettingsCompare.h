#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "settings/CL_cls_PjSettings.h"

// The keys and values of a setting as its settings-file section holds them, as "Key=Value" lines.
QStringList PjSettingsKeyValueLines(const TPjSettings& a_PjSettings);

// One item in which what was read back differs from what was written.
struct TPjSettingsDifference {
    QString Key;
    QString Written;
    QString Read;
    bool operator==(const TPjSettingsDifference&) const = default;
};

// Compares the setting written to a controller port with the one read back from it: baud rate,
// parity, flow control, both timing values and the five commands (commands without regard to the
// case of their hexadecimal digits). Name, id and type are the tool's own and not compared. A
// null setting stands for a port without a setting; when only one side has a setting, the one
// difference has the key "設定".
std::vector<TPjSettingsDifference> CompareWrittenAndRead(const TPjSettings* a_Written,
                                                         const TPjSettings* a_Read);

namespace VerifyTexts {
inline const QString kMatch = QStringLiteral("照合: 一致");
inline const QString kMismatch = QStringLiteral("照合: 不一致");
// "<Key>: 書き込み=<value> 読み込み=<value>"
QString DifferenceLine(const TPjSettingsDifference& a_Difference);
} // namespace VerifyTexts
