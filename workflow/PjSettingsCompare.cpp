#include "workflow/PjSettingsCompare.h"

#include "settings/SettingsIni.h"

namespace {

const QString kSettingKey = QStringLiteral("設定");

// The keys that name the setting in the tool rather than describe what the controller holds.
bool IsToolOwnKey(const QString& a_Key) {
    return a_Key == QStringLiteral("ID") || a_Key == QStringLiteral("Name") ||
           a_Key == QStringLiteral("Type");
}

QString SettingPresence(const TPjSettings* a_PjSettings) {
    return a_PjSettings != nullptr ? QStringLiteral("あり") : QStringLiteral("なし");
}

} // namespace

QStringList PjSettingsKeyValueLines(const TPjSettings& a_PjSettings) {
    QStringList lines;
    for (const auto& [key, value] : PjSettingsKeyValues(a_PjSettings)) {
        lines.append(key + u'=' + value);
    }
    return lines;
}

std::vector<TPjSettingsDifference> CompareWrittenAndRead(const TPjSettings* a_Written,
                                                         const TPjSettings* a_Read) {
    if (a_Written == nullptr || a_Read == nullptr) {
        if (a_Written == a_Read) {
            return {};
        }
        return {{kSettingKey, SettingPresence(a_Written), SettingPresence(a_Read)}};
    }
    const auto written = PjSettingsKeyValues(*a_Written);
    const auto read = PjSettingsKeyValues(*a_Read);
    std::vector<TPjSettingsDifference> differences;
    for (std::size_t i = 0; i < written.size(); ++i) {
        const QString& key = written[i].first;
        if (!IsToolOwnKey(key) &&
            written[i].second.compare(read[i].second, Qt::CaseInsensitive) != 0) {
            differences.push_back({key, written[i].second, read[i].second});
        }
    }
    return differences;
}

QString VerifyTexts::DifferenceLine(const TPjSettingsDifference& a_Difference) {
    return QStringLiteral("%1: 書き込み=%2 読み込み=%3")
        .arg(a_Difference.Key, a_Difference.Written, a_Difference.Read);
}
