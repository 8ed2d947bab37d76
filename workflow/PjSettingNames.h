#pragma once

#include <QString>

class TPjSettingsList;

// Name checks of the projector settings dialog, without the message box: a refused name gives
// the message the dialog shows (caption "情報", information icon).

inline const QString kPjSettingName_Empty =
    QStringLiteral("未入力、またはスペースのみの場合は登録できません。");
inline const QString kPjSettingName_OuterBlank =
    QStringLiteral("設定名の前後に半角スペースは使用できません。");
inline const QString kPjSettingName_Exists = QStringLiteral("指定した設定名は登録済です。");
// A read setting cannot be added: the list holds as many settings as it may.
inline const QString kPjSettingsList_Full =
    QStringLiteral("登録数の上限に達しています。\r\n"
                   "追加する場合は、先にプロジェクター通信設定を削除してください。");

// A name for a new or renamed setting: not empty or blanks only, no half-width blank at either
// end, and no entry of a_PjSettingsList has exactly this name (letter case counts, presets
// included). On refusal a_Message (when given) receives the message.
bool IsValidNewPjSettingName(const QString& a_PjSettingName,
                             const TPjSettingsList& a_PjSettingsList, QString* a_Message = nullptr);

// The same checks without the look-up in the list (confirming an unchanged name).
bool IsValidPjSettingName(const QString& a_PjSettingName, QString* a_Message = nullptr);
