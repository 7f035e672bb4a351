#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QSize>

class QWidget;

// Where a window opens: `wanted` (its frame excluded) cut to what the
// available screen area holds with the window manager's `frame` around it,
// never below `minimum`, and moved inside that area.
QRect FitToScreen(const QRect &wanted, const QRect &available, const QMargins &frame, const QSize &minimum);

// A window whose grid takes the room the user gives it. The window's size at
// attaching is its design size: the controls keep their places and the grid
// grows or shrinks with the window. The window opens at the geometry it had
// when the user last closed it (kept per user), never larger than the
// available screen.
class GrowingGrid : public QObject {
public:
    static void Attach(QWidget *window, QWidget *grid);

    // The per-user entry of the window named `name`: its geometry, or an
    // empty rectangle.
    static QRect Remembered(const QString &name);
    static void Remember(const QString &name, const QRect &geometry);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    GrowingGrid(QWidget *window, QWidget *grid);
    void place();
    void refit();
    QWidget *window_;
    QWidget *grid_;
    QSize design_;
    QRect gridDesign_;
};
