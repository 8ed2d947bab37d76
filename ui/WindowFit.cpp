#include "ui/WindowFit.h"

#include <QApplication>
#include <QEvent>
#include <QMargins>
#include <QRect>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace {

// A title bar and the borders of a common desktop at any scale, in the window's pixels: the room
// kept for the frame when the platform does not know it yet.
constexpr int kTitleBarHeight = 32;
constexpr int kBorderWidth = 8;

const QString kFitScrollArea = QStringLiteral("fitScrollArea");

// The frame the platform knows of; none before the window manager has framed the window.
QMargins PlatformFrameMargins(const QWidget* a_Window) {
    const QWindow* handle = a_Window->windowHandle();
    return handle != nullptr ? handle->frameMargins() : QMargins();
}

// The part of a_Window's screen a window may take: the screen without the taskbar.
QRect AvailableArea(const QWidget* a_Window) {
    const QScreen* screen = a_Window->screen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

// The frame around a_Window's client area: what the platform reports, but at least a title bar
// and borders as a common desktop draws them, since the window manager may frame the window only
// after it shows.
QMargins WindowFrameMargins(const QWidget* a_Window) {
    const QMargins known = PlatformFrameMargins(a_Window);
    return QMargins(std::max(known.left(), kBorderWidth), std::max(known.top(), kTitleBarHeight),
                    std::max(known.right(), kBorderWidth), std::max(known.bottom(), kBorderWidth));
}

// The position that keeps a_Length within [a_Start, a_Start + a_Room), the start end first.
int KeepWithin(int a_Position, int a_Length, int a_Start, int a_Room) {
    return std::max(a_Start, std::min(a_Position, a_Start + a_Room - a_Length));
}

// The window's minimum size with the contents of its scroll areas shown whole, at the width they
// have now: the size its layout would give it without them.
QSize WholeContentsSize(QWidget* a_Window) {
    QSize extra(0, 0);
    for (const QScrollArea* area : a_Window->findChildren<QScrollArea*>(kFitScrollArea)) {
        const QWidget* contents = area->widget();
        QSize whole = contents->minimumSizeHint();
        if (contents->hasHeightForWidth()) {
            const int width = std::max(area->viewport()->width(), whole.width());
            whole.setHeight(std::max(whole.height(), contents->heightForWidth(width)));
        }
        extra = extra.expandedTo(whole - area->minimumSizeHint());
    }
    return a_Window->minimumSizeHint() + extra;
}

void FitNow(QWidget* a_Window) {
    const QRect area = AvailableArea(a_Window);
    // A maximized window is the window manager's to place.
    if (area.isEmpty() ||
        (a_Window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))) {
        return;
    }
    const QMargins frame = WindowFrameMargins(a_Window);
    const QSize room = area.size().shrunkBy(frame);
    // A window whose minimum is its own size (a dialog that keeps the size it opens at) keeps
    // that after the fit.
    const bool minimumIsSize = a_Window->minimumSize() == a_Window->size();
    if (a_Window->minimumWidth() > room.width() || a_Window->minimumHeight() > room.height()) {
        a_Window->setMinimumSize(a_Window->minimumSize().boundedTo(room));
    }
    // Never smaller than the contents need where the screen has room: no scrolling then.
    const QSize size = a_Window->size()
                           .expandedTo(WholeContentsSize(a_Window))
                           .boundedTo(room)
                           .expandedTo(a_Window->minimumSize());
    a_Window->resize(size);
    if (minimumIsSize) {
        a_Window->setMinimumSize(size);
    }
    // A top-level window is placed by its frame: centred, then its title bar's corner on screen.
    QRect placed(QPoint(0, 0), size.grownBy(frame));
    placed.moveCenter(area.center());
    placed.moveTo(KeepWithin(placed.left(), placed.width(), area.left(), area.width()),
                  KeepWithin(placed.top(), placed.height(), area.top(), area.height()));
    // move() places the frame the platform knows (none before the window manager has framed the
    // window): the client area goes where the room kept for the frame puts it.
    const QMargins known = PlatformFrameMargins(a_Window);
    placed.translate(frame.left() - known.left(), frame.top() - known.top());
    a_Window->move(placed.topLeft());
}

// What a fit scroll area holds: the contents, as high as they need at least for the width they
// have. (A scroll area otherwise makes contents whose height depends on their width as high as
// they would like to be, and scrolls where they could have shrunk.)
class TFitHolder : public QWidget {
public:
    explicit TFitHolder(QWidget* a_Contents) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(a_Contents);
    }
    int heightForWidth(int a_Width) const override {
        return layout()->totalMinimumHeightForWidth(a_Width);
    }
};

// Fits its window after the window's own show handling (a message box sizes itself there).
class TFitOnShow : public QObject {
public:
    explicit TFitOnShow(QWidget* a_Window) : QObject(a_Window), f_Window(a_Window) {}

    bool eventFilter(QObject* a_Watched, QEvent* a_Event) override {
        if (a_Watched != f_Window || a_Event->type() != QEvent::Show || a_Event->spontaneous() ||
            f_Delivering) {
            return false;
        }
        f_Delivering = true;
        QCoreApplication::sendEvent(f_Window, a_Event);
        f_Delivering = false;
        FitNow(f_Window);
        return true;
    }

private:
    QWidget* f_Window;
    bool f_Delivering = false;
};

} // namespace

void FitWindowToScreen(QWidget* a_Window, TWindowFit a_Fit) {
    if (a_Fit == TWindowFit::Maximizable) {
        a_Window->setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    }
    a_Window->installEventFilter(new TFitOnShow(a_Window));
}

QScrollArea* NewFitScrollArea(QWidget* a_Contents, QWidget* a_Parent) {
    auto* area = new QScrollArea(a_Parent);
    area->setObjectName(kFitScrollArea);
    area->setFrameShape(QFrame::NoFrame);
    // The controls inside take the focus, not the area.
    area->setFocusPolicy(Qt::NoFocus);
    area->setWidgetResizable(true);
    area->setWidget(new TFitHolder(a_Contents));
    // Whichever way a control inside takes the focus (Tab, a mnemonic, the window's own choice),
    // it scrolls into view.
    QObject::connect(qApp, &QApplication::focusChanged, area, [area](QWidget*, QWidget* a_Now) {
        if (a_Now != nullptr && area->widget() != nullptr && area->widget()->isAncestorOf(a_Now)) {
            area->ensureWidgetVisible(a_Now);
        }
    });
    return area;
}
