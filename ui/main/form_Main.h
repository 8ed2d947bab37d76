#pragma once

#include <QMainWindow>

// The main window: COM port, port settings, read and write, and the log.
class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormMain(QWidget* a_Parent = nullptr);
};
