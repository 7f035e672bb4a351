#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <functional>

class QScreen;
class QWidget;

// Where a window opens: `wanted` (its frame excluded) cut to what the
// available screen area holds with the window manager's `frame` around it,
// never below `minimum`, and moved inside that area.
QRect FitToScreen(const QRect &wanted, const QRect &available, const QMargins &frame, const QSize &minimum);

// Once the window manager framed a shown window: moved and cut so that its
// frame is whole on the screen's available area (never below its minimum).
// Until the frame is known it is waited for (`tries` times 100 ms).
void FitFramed(QWidget *window, int tries = 20);

// The settings key of window `name`'s place on `screen`: a size or place left
// at one scale or on one screen means nothing at another, so each screen size
// (in device pixels) and scale keeps its own, e.g. "MxLst 1366x768 125".
QString PlaceKey(const QString &name, const QScreen *screen);

// Moves the children of `container` that would end right of `width` onto
// lines of their own below their row, keeping each control with the
// neighbours it touches (a label and its box, a box and its unit), and moves
// everything below down by what the rows grew; frames are wrapped first in
// the same way. `skip` (the grid) only moves down. Returns how much taller the
// container's content became.
int WrapRows(QWidget *container, int width, const QWidget *skip = nullptr);

// Where a window opens and is left. The first time (on this screen size and
// scale) it opens centred over the window it was opened from, or over the
// screen; after that where the user last left it; always whole on a screen
// when it fits, with its title bar on the screen when not. Every window of
// the program has one (Form attaches it).
class WindowPlace : public QObject {
public:
    static WindowPlace *Attach(QWidget *window);
    static WindowPlace *Of(const QWidget *window);

    // The window's size is the user's to choose as well (kept with the place),
    // never below `minimum` of the room the screen leaves.
    void keepSize(std::function<QSize(const QSize &room)> minimum);
    // Runs before the window is placed, with the room the screen leaves for
    // it (the frame excluded): a window shrinks or rearranges itself there.
    void onFit(std::function<void(const QSize &room)> fit);
    // The design size the window is centred with the first time.
    void setDesignSize(const QSize &size) { design_ = size; }
    QSize designSize() const { return design_; }

    // The entry of window `name` for `screen` (the primary one when null):
    // its geometry, or an empty rectangle.
    static QRect Remembered(const QString &name, const QScreen *screen = nullptr);
    static void Remember(const QString &name, const QRect &geometry, const QScreen *screen = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    explicit WindowPlace(QWidget *window);
    void place();
    void refit();
    QWidget *window_;
    QPointer<QWidget> opener_;
    QSize design_;
    bool keepSize_ = false;
    bool centred_ = false;  // placed centred, not where the user left it
    std::function<QSize(const QSize &)> minimum_;
    std::function<void(const QSize &)> fit_;
};

// A window whose grid takes the room the user gives it. The window's size at
// attaching is its design size: the controls keep their places and the grid
// grows or shrinks with the window. Where the screen is narrower than the
// design, the controls' rows wrap above the grid. The window opens at the
// geometry it had when the user last closed it on a screen of this size and
// scale, never larger than the available screen.
class GrowingGrid : public QObject {
public:
    static void Attach(QWidget *window, QWidget *grid);

    // The entry of the window named `name` on the primary screen.
    static QRect Remembered(const QString &name) { return WindowPlace::Remembered(name); }
    static void Remember(const QString &name, const QRect &geometry)
    {
        WindowPlace::Remember(name, geometry);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    GrowingGrid(QWidget *window, QWidget *grid);
    void fit(const QSize &room);
    QWidget *window_;
    QWidget *grid_;
    QSize design_;
    QRect gridDesign_;
    bool wrapped_ = false;
};
