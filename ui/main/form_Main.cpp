#include "ui/main/form_Main.h"

#include <QLabel>

#include "kvx_version.h"

TFormMain::TFormMain(QWidget* a_Parent) : QMainWindow(a_Parent) {
    setWindowTitle(QStringLiteral(KVX_PRODUCT_NAME) + QStringLiteral("（Ver.") +
                   QStringLiteral(KVX_FILE_VERSION) + QStringLiteral("）"));
    resize(1264, 761);
    setCentralWidget(new QLabel(windowTitle(), this));
}
