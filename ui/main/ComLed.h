#pragma once

#include <QWidget>

// A small round indicator lamp: lit red, unlit grey. Used for the controller link's connection
// and CTS states.
class TComLed : public QWidget {
    Q_OBJECT
public:
    explicit TComLed(QWidget* a_Parent = nullptr);

    bool IsLit() const { return f_IsLit; }
    // Repaints only when the state changes, so calling it from the idle handler costs nothing.
    void SetLit(bool a_Value);

    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* a_Event) override;

private:
    bool f_IsLit = false;
};
