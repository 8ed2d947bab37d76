#include <QApplication>

#include "ui/main/form_Main.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    TFormMain formMain;
    formMain.show();
    return app.exec();
}
