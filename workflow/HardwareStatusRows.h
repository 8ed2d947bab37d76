#pragma once

#include <QList>
#include <QString>

class TEnvSettings;
class THardwareStatus;
class TCslBoxStatus;

// The rows of the controller state view: a row id, its caption, its group and its value text.
// Shared by the command test window and the command line's state output.
namespace HardwareStatusRows {

constexpr int kRow_RunMode = 0;
constexpr int kRow_SysPower = 1;
constexpr int kRow_Gpio = 2;
constexpr int kRow_PjPower_1 = 3;
constexpr int kRow_PjPower_2 = 4;
constexpr int kRow_Hdmi_1 = 5;
constexpr int kRow_Hdmi_2 = 6;
constexpr int kRow_AudioOutput = 7;
constexpr int kRow_InputVolume = 8;
constexpr int kRow_MicVolume = 9;
constexpr int kRow_Battery = 10;

// Group ids: 0 "動作全般", 1 "映像 / 音声", 2 "操作卓".
QString GroupCaption(int a_GroupId);
int GroupOf(int a_RowId);
QString Caption(int a_RowId);

// The row ids of the model in view order: 0 ... 10 on KVX-RT80A; 0, 1, 2, 3, 5, 7, 8, 9, 10 on
// KVX-RT90B.
QList<int> RowIds(const TEnvSettings& a_EnvSettings);

// The value text of a row read from the state objects as they are now.
QString Value(int a_RowId, const THardwareStatus& a_HardwareStatus,
              const TCslBoxStatus& a_CslBoxStatus);

} // namespace HardwareStatusRows
