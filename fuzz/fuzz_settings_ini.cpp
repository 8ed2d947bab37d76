// The settings file read from arbitrary bytes and written back through the same Load and Save
// operations the tool uses.
//
// Invariants: any bytes load or fail cleanly; a file that cannot be read is never written;
// load -> save -> load gives the same settings, port choices and model; the sections the
// settings do not own come back unchanged; a second save writes the same bytes as the first.

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/FuzzSupport.h"
#include "model/cls_EnvSettings.h"
#include "settings/CL_cls_PjSettings.h"
#include "settings/EnvSettingsFile.h"
#include "settings/IniDocument.h"
#include "settings/cls_RsPortSettings.h"

namespace {

// A folder in memory when the system has one, so that the file operations stay fast.
const QString& IniPath() {
    static const std::unique_ptr<QTemporaryDir> dir = [] {
        const QString shm = QStringLiteral("/dev/shm");
        const QString base = QFileInfo(shm).isWritable() ? shm : QDir::tempPath();
        return std::make_unique<QTemporaryDir>(base + QStringLiteral("/kvx-fuzz-ini-XXXXXX"));
    }();
    static const QString path = dir->filePath(QStringLiteral("kvxrt-setup.ini"));
    return path;
}

QByteArray ReadAll(const QString& a_Path) {
    QFile file(a_Path);
    if (!file.open(QIODevice::ReadOnly)) {
        FuzzFail("the settings file cannot be opened", a_Path);
    }
    return file.readAll();
}

void WriteAll(const QString& a_Path, const QByteArray& a_Bytes) {
    QFile file(a_Path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(a_Bytes) != a_Bytes.size()) {
        FuzzFail("the fuzz input cannot be written", a_Path);
    }
}

struct TLoaded {
    TEnvSettings Env;
    TPjSettingsList List;
    TRsPortSettingsList Ports;
    bool Ok = false;
};

void Load(const QString& a_Path, TLoaded& a_Loaded) {
    const bool env = LoadEnvSettings(a_Loaded.Env, a_Path);
    const bool list = a_Loaded.List.Load(a_Path);
    const bool ports = a_Loaded.Ports.Load(a_Path);
    FuzzCheck(env == list && list == ports, "the loads of one file disagree on success");
    a_Loaded.Ok = list;
}

void CheckSame(const TLoaded& a_First, const TLoaded& a_Second) {
    FuzzCheck(a_First.Env.Model() == a_Second.Env.Model(), "the model changed", [&]() -> QString {
        return a_First.Env.Model() + QStringLiteral(" -> ") + a_Second.Env.Model();
    });
    FuzzCheck(
        a_First.List.Count() == a_Second.List.Count(), "the number of settings changed",
        [&]() -> QString {
            return QStringLiteral("%1 -> %2").arg(a_First.List.Count()).arg(a_Second.List.Count());
        });
    for (int i = 0; i < a_First.List.Count(); ++i) {
        const TPjSettings& a = *a_First.List.Items(i);
        const TPjSettings& b = *a_Second.List.Items(i);
        FuzzCheck(a.SameValues(b), "a setting changed", [&]() -> QString {
            return QStringLiteral("entry %1: name \"%2\" -> \"%3\", power on \"%4\" -> \"%5\"")
                .arg(i)
                .arg(a.PjSettingName(), b.PjSettingName(), a.CmdList().PowerOn,
                     b.CmdList().PowerOn);
        });
    }
    for (int i = 0; i < a_First.Ports.Count(); ++i) {
        FuzzCheck(a_First.Ports.Items(i).PjSettingId() == a_Second.Ports.Items(i).PjSettingId(),
                  "a port choice changed");
    }
}

// The file's text without the sections that the settings lists write.
QString UnownedText(const QByteArray& a_Bytes) {
    static const QRegularExpression pjSection(QStringLiteral("^PJ_[0-9]+$"),
                                              QRegularExpression::CaseInsensitiveOption);
    TIniDocument document;
    FuzzCheck(document.SetBytes(a_Bytes), "a file that loaded does not parse");
    document.EraseSections([](const QString& a_Name) {
        return pjSection.match(a_Name).hasMatch() ||
               a_Name.compare(QStringLiteral("RsPortSettings"), Qt::CaseInsensitive) == 0;
    });
    return document.Text();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* a_Data, std::size_t a_Size) {
    const QString& path = IniPath();
    const QByteArray input(reinterpret_cast<const char*>(a_Data), qsizetype(a_Size));
    WriteAll(path, input);

    TLoaded first;
    Load(path, first);
    if (!first.Ok) {
        FuzzCheck(first.List.Count() == 0, "a failed load left settings in the list");
        // A file that cannot be read is not replaced by a save.
        FuzzCheck(!first.List.Save(path) && !first.Ports.Save(path),
                  "a save over an unreadable file succeeded");
        FuzzCheck(ReadAll(path) == input, "a failed save changed the file");
        return 0;
    }

    QString error;
    FuzzCheck(first.List.Save(path, &error), "saving the settings failed",
              [&]() -> QString { return error; });
    FuzzCheck(first.Ports.Save(path, &error), "saving the port choices failed",
              [&]() -> QString { return error; });
    const QByteArray saved = ReadAll(path);

    TLoaded second;
    Load(path, second);
    FuzzCheck(second.Ok, "the saved file does not load");
    CheckSame(first, second);
    FuzzCheck(UnownedText(input) == UnownedText(saved), "a section the tool does not own changed",
              [&]() -> QString { return FirstDifference(UnownedText(input), UnownedText(saved)); });

    FuzzCheck(second.List.Save(path, &error) && second.Ports.Save(path, &error),
              "saving again failed", [&]() -> QString { return error; });
    FuzzCheck(ReadAll(path) == saved, "a second save wrote different bytes", [&]() -> QString {
        return Escaped(saved.left(300)) + QStringLiteral("\n---\n") +
               Escaped(ReadAll(path).left(300));
    });
    return 0;
}
