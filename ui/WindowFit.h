#pragma once

#include <QScrollArea>

class QWidget;

// Windows that fit the screen they show on, whatever its size and scale.

// How a window may change its size.
enum class TWindowFit {
    // The size it has when it shows, made smaller only where the screen is smaller.
    Plain,
    // As Plain, and the user may maximize it.
    Maximizable,
};

// Keeps a_Window inside its screen's available area each time it shows: at the size it has then,
// centred on the screen, where that fits; otherwise at the largest size that fits, with the title
// bar on screen. A minimum size larger than what fits is lowered to it. Call it once, before the
// window first shows; the window's own show handling runs before the fit.
void FitWindowToScreen(QWidget* a_Window, TWindowFit a_Fit = TWindowFit::Plain);

// A frameless scroll area holding a_Contents for a window whose contents may not fit the screen:
// the contents fill it while it gives them at least their minimum size and scroll beyond that.
// A control inside that takes the keyboard focus scrolls into view.
QScrollArea* NewFitScrollArea(QWidget* a_Contents, QWidget* a_Parent);
