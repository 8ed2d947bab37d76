// Loading and saving the settings file, for three files:
//   file:5     - the default file a first start writes (five presets, no port assignment);
//   file:16    - the registration full: the five presets and eleven user settings;
//   file:10000 - a hand-edited file with 10,000 setting sections (PJ_01 ... PJ_10000), which the
//                tool loads in full since the list has no upper limit when read.
// Load is what the start-up reads (the model, the registered settings, the port assignments, each
// from the file); Save is what the settings dialog's OK writes (the registered settings).

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "model/cls_EnvSettings.h"
#include "settings/CL_cls_PjSettings.h"
#include "settings/EnvSettingsFile.h"
#include "settings/PresetSettings.h"
#include "settings/cls_RsPortSettings.h"

namespace {

// Named by the number of settings the file holds.
enum TFileKind { kDefault = 5, kSixteen = 16, kTenThousand = 10000 };

std::unique_ptr<TPjSettings> UserSetting(int a_Id) {
    auto item = std::make_unique<TPjSettings>(QStringLiteral("教室%1のプロジェクター").arg(a_Id),
                                              a_Id, pjtUser);
    item->ComPortSettings().SetBaudrate(br19200);
    item->CmdSettings().SetCmdResponseCheckInterval(5);
    item->CmdSettings().SetCmdReceiveTimeout(3);
    item->CmdList().PowerOn = QStringLiteral("02,50,4F,4E,03");
    item->CmdList().PowerOff = QStringLiteral("02,50,4F,46,03");
    item->CmdList().PowerStatusRequest = QStringLiteral("02,51,53,54,03");
    item->CmdList().PowerStatusNotify_Standby = QStringLiteral("02,53,30,**,03");
    item->CmdList().PowerStatusNotify_Running = QStringLiteral("02,53,31,**,03");
    return item;
}

// Writes the file of a_Kind into a_Dir; its path, or empty when it could not be written.
QString MakeFile(const QTemporaryDir& a_Dir, TFileKind a_Kind) {
    const QString path = a_Dir.filePath(QStringLiteral("kvxrt-setup.ini"));
    if (!Init_DefaultIniFile(path)) {
        return QString();
    }
    if (a_Kind == kDefault) {
        return path;
    }
    TPjSettingsList list;
    if (!list.Load(path)) {
        return QString();
    }
    for (int id = list.Count() + 1; id <= int(a_Kind); ++id) {
        list.Add(UserSetting(id));
    }
    return list.Save(path) ? path : QString();
}

void SetFileCounters(benchmark::State& a_State, const QString& a_Path) {
    a_State.counters["file_kib"] = double(QFile(a_Path).size()) / 1024.0;
}

void BM_SettingsLoad(benchmark::State& a_State) {
    QTemporaryDir dir;
    const QString path = MakeFile(dir, TFileKind(a_State.range(0)));
    if (path.isEmpty()) {
        a_State.SkipWithError("cannot write the settings file");
        return;
    }
    int count = 0;
    for (auto _ : a_State) {
        TEnvSettings env;
        TPjSettingsList list;
        TRsPortSettingsList ports;
        if (!LoadEnvSettings(env, path) || !list.Load(path) || !ports.Load(path)) {
            a_State.SkipWithError("load failed");
            return;
        }
        count = list.Count();
        benchmark::DoNotOptimize(count);
    }
    a_State.counters["settings"] = count;
    SetFileCounters(a_State, path);
}

void BM_SettingsSave(benchmark::State& a_State) {
    QTemporaryDir dir;
    const QString path = MakeFile(dir, TFileKind(a_State.range(0)));
    TPjSettingsList list;
    if (path.isEmpty() || !list.Load(path)) {
        a_State.SkipWithError("cannot write the settings file");
        return;
    }
    for (auto _ : a_State) {
        if (!list.Save(path)) {
            a_State.SkipWithError("save failed");
            return;
        }
    }
    a_State.counters["settings"] = list.Count();
    SetFileCounters(a_State, path);
}

BENCHMARK(BM_SettingsLoad)
    ->ArgName("file")
    ->Arg(kDefault)
    ->Arg(kSixteen)
    ->Arg(kTenThousand)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsSave)
    ->ArgName("file")
    ->Arg(kDefault)
    ->Arg(kSixteen)
    ->Arg(kTenThousand)
    ->Unit(benchmark::kMillisecond);

} // namespace
