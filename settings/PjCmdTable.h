#pragma once

#include <QAnyStringView>
#include <QLatin1String>
#include <QString>
#include <QStringView>
#include <array>
#include <optional>

#include "model/CL_Types.h"
#include "settings/CL_cls_PjSettings.h"

// The five projector commands of a setting, one row each, in the order in which the lists show
// them, the settings file stores them and the controller is asked for them and given them.

struct TPjCmdRow {
    // The field of TCmdList that holds the command.
    QString TCmdList::*Member;
    // The command's name, also the row name kvxrt-cli pjtest takes.
    QLatin1String Name;
    // Caption of the row in the main window's setting view and in the settings dialog.
    QStringView Caption;
    // Key in a numbered setting section of the settings file.
    QLatin1String IniKey;
    // Keyword of the "@PJC" command that asks for the command ("?"), writes it (">") and of the
    // controller's report ("="). The two notifications share "PNT" and add the projector state
    // after ":" ("?PNT:0", ">PNT:1 ..."); the report's key is "=PNT" for both.
    QLatin1String Keyword;
    std::optional<TPjPowerStat> PjPowerStat;
    // The controller sends it to the projector; the notifications are the projector's replies.
    bool SentToProjector;
};

inline constexpr auto kPjCmdRows = std::to_array<TPjCmdRow>({
    {&TCmdList::PowerOn, QLatin1String("PowerOn"), u"状態制御（電源ON）",
     QLatin1String("Cmd_PowerOn"), QLatin1String("PON"), std::nullopt, true},
    {&TCmdList::PowerOff, QLatin1String("PowerOff"), u"状態制御（電源OFF）",
     QLatin1String("Cmd_PowerOff"), QLatin1String("POF"), std::nullopt, true},
    {&TCmdList::PowerStatusRequest, QLatin1String("PowerStatusRequest"), u"状態要求",
     QLatin1String("Cmd_PowerStatusRequest"), QLatin1String("PRQ"), std::nullopt, true},
    {&TCmdList::PowerStatusNotify_Standby, QLatin1String("PowerStatusNotify_Standby"),
     u"状態通知（スタンバイ）", QLatin1String("Cmd_PowerStatusNotify_Standby"),
     QLatin1String("PNT"), pjpsStandby, false},
    {&TCmdList::PowerStatusNotify_Running, QLatin1String("PowerStatusNotify_Running"),
     u"状態通知（通常動作中）", QLatin1String("Cmd_PowerStatusNotify_Running"),
     QLatin1String("PNT"), pjpsRunning, false},
});

// The position and the row of a field of TCmdList; a field without a row does not compile.
consteval int PjCmdIndexOf(QString TCmdList::*a_Member) {
    for (std::size_t i = 0; i < kPjCmdRows.size(); ++i) {
        if (kPjCmdRows[i].Member == a_Member) {
            return int(i);
        }
    }
    throw "a field of TCmdList without a row";
}
consteval const TPjCmdRow& PjCmdRowOf(QString TCmdList::*a_Member) {
    return kPjCmdRows[std::size_t(PjCmdIndexOf(a_Member))];
}

// The row of a keyword ("PON") and, for the notifications, the projector state (0 standby,
// 1 running; ignored for the other keywords); null when there is none.
inline const TPjCmdRow* FindPjCmdRow(QAnyStringView a_Keyword, int a_PjPowerStat) {
    for (const TPjCmdRow& row : kPjCmdRows) {
        if (QAnyStringView::compare(a_Keyword, row.Keyword) == 0 &&
            (!row.PjPowerStat || a_PjPowerStat == int(*row.PjPowerStat))) {
            return &row;
        }
    }
    return nullptr;
}

// The keyword as the commands carry it: "PON", or for a notification "PNT:0" / "PNT:1".
inline QString PjCmdWireKeyword(const TPjCmdRow& a_Row) {
    QString keyword = a_Row.Keyword;
    if (a_Row.PjPowerStat) {
        keyword += u':' + QString::number(int(*a_Row.PjPowerStat));
    }
    return keyword;
}

// The key of the controller's report: "=PON", "=PNT".
inline QString PjCmdReportKey(const TPjCmdRow& a_Row) {
    return u'=' + QString(a_Row.Keyword);
}
