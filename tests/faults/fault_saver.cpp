// kvx-fault-saver FILE: saves the two versions of the registered settings into FILE in turn,
// without end, through the tool's own save. Prints "saving" once the first save is done, so that
// the test knows the loop runs; the test then kills it at a random moment.

#include <QCoreApplication>
#include <cstdio>

#include "settings/CL_cls_PjSettings.h"
#include "tests/faults/SaveVersions.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: kvx-fault-saver FILE\n");
        return 2;
    }
    TPjSettingsList versionA;
    TPjSettingsList versionB;
    FillSaveVersion(versionA, 'A');
    FillSaveVersion(versionB, 'B');
    const QString path = args.at(1);
    for (bool first = true;; first = false) {
        QString error;
        if (!versionB.Save(path, &error) || !versionA.Save(path, &error)) {
            std::fprintf(stderr, "kvx-fault-saver: %s\n", qPrintable(error));
            return 1;
        }
        if (first) {
            std::printf("saving\n");
            std::fflush(stdout);
        }
    }
}
