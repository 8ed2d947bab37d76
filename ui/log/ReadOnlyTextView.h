#pragma once

#include <QPlainTextEdit>

// A read-only text view that a keyboard user can work with like any other control: it is in the
// Tab chain, shows a ring in the highlight colour while it has the keyboard focus (the styles
// draw no focus mark on a text field's frame), and Shift+F10 opens its context menu as the Menu
// key does.
class TReadOnlyTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TReadOnlyTextView(QWidget* a_Parent = nullptr);

    // The width of the focus ring, in the window's pixels.
    static constexpr int kFocusMarkWidth = 2;

protected:
    void keyPressEvent(QKeyEvent* a_Event) override;
    void paintEvent(QPaintEvent* a_Event) override;
    void focusInEvent(QFocusEvent* a_Event) override;
    void focusOutEvent(QFocusEvent* a_Event) override;
};
