#include "platform/WindowFit.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "platform/Settings.h"

namespace {
const QString kApp = QStringLiteral("晴簿云记账");
const QString kSection = QStringLiteral("WindowGeometry");
// The grid keeps at least this many pixels of height.
constexpr int kGridMinimum = 120;

// The window manager's frame as another window on screen has it; while no
// window is shown, the style's estimate of a title bar and a border.
QMargins FrameOfShownWindows(const QWidget *except)
{
    QWidgetList shown = QApplication::topLevelWidgets();
    // The window in front first: the one the new window opens from.
    shown.prepend(QApplication::activeWindow());
    for (QWidget *w : shown) {
        // Menus, tooltips and tray helpers carry no frame of the window manager.
        if (!w || w == except || !w->isVisible() || w->isMinimized() ||
            (w->windowType() != Qt::Window && w->windowType() != Qt::Dialog) ||
            w->windowFlags().testFlag(Qt::FramelessWindowHint))
            continue;
        const QRect outer = w->frameGeometry(), inner = w->geometry();
        if (outer != inner)
            return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom()};
    }
    const QStyle *style = except->style();
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, except);
    return {border, style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, except) + border, border, border};
}
}  // namespace

QRect FitToScreen(const QRect &wanted, const QRect &available, const QMargins &frame, const QSize &minimum)
{
    const QRect room = available.marginsRemoved(frame);
    QRect r = wanted;
    r.setWidth(std::max(std::min(r.width(), room.width()), minimum.width()));
    r.setHeight(std::max(std::min(r.height(), room.height()), minimum.height()));
    // Inside the room, the top-left corner first: the title bar stays reachable
    // when even the minimum does not fit.
    r.moveLeft(std::max(std::min(r.left(), room.right() + 1 - r.width()), room.left()));
    r.moveTop(std::max(std::min(r.top(), room.bottom() + 1 - r.height()), room.top()));
    return r;
}

GrowingGrid::GrowingGrid(QWidget *window, QWidget *grid)
    : QObject(window), window_(window), grid_(grid), design_(window->size()), gridDesign_(grid->geometry())
{
    setObjectName(QStringLiteral("GrowingGrid"));
}

void GrowingGrid::Attach(QWidget *window, QWidget *grid)
{
    auto *g = new GrowingGrid(window, grid);
    window->setMinimumSize(0, 0);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    window->setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    window->installEventFilter(g);
}

QRect GrowingGrid::Remembered(const QString &name)
{
    const QStringList v = ReadSetting(kApp, kSection, name).split(QLatin1Char(','));
    if (v.size() != 4)
        return {};
    int n[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        n[i] = v.at(i).trimmed().toInt(&ok);
        if (!ok)
            return {};
    }
    const QRect r(n[0], n[1], n[2], n[3]);
    return r.width() > 0 && r.height() > 0 ? r : QRect();
}

void GrowingGrid::Remember(const QString &name, const QRect &r)
{
    WriteSetting(kApp, kSection, name,
                 QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()));
}

void GrowingGrid::place()
{
    const QMargins frame = FrameOfShownWindows(window_);
    const QScreen *screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(window_->geometry());
    const QRect room = available.marginsRemoved(frame);
    // The controls keep their places: the window is not made narrower than
    // its design unless the screen is.
    const QSize minimum(std::min(design_.width(), room.width()),
                        std::min(gridDesign_.top() + kGridMinimum, room.height()));
    window_->setMinimumSize(minimum);
    QRect wanted = Remembered(window_->objectName());
    if (wanted.isEmpty()) {
        // Centred where the window would have opened at its design size.
        wanted = QRect(QPoint(), design_);
        wanted.moveCenter(window_->geometry().center());
    }
    window_->setGeometry(FitToScreen(wanted, available, frame, minimum));
}

void GrowingGrid::refit()
{
    if (!window_->isVisible() || window_->isMaximized() || window_->isMinimized())
        return;
    const QRect outer = window_->frameGeometry(), inner = window_->geometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    const QRect available = window_->screen()->availableGeometry();
    if (!available.contains(outer))
        window_->setGeometry(FitToScreen(inner, available, frame, window_->minimumSize()));
}

bool GrowingGrid::eventFilter(QObject *watched, QEvent *e)
{
    if (watched != window_)
        return false;
    switch (e->type()) {
        case QEvent::Show:
            // Sent before the window reaches the screen; a window restored
            // from the taskbar keeps where it was.
            if (!e->spontaneous()) {
                place();
                // The frame of a resizable window can be larger than the one
                // measured on another window (openbox adds a grip bar below):
                // once the window manager framed it, it is fitted again.
                QTimer::singleShot(250, this, [this] { refit(); });
            }
            break;
        case QEvent::Resize: {
            const QSize grow = window_->size() - design_;
            grid_->setGeometry(gridDesign_.adjusted(0, 0, grow.width(), grow.height()));
            break;
        }
        case QEvent::Hide:
            if (!window_->isMinimized() && !window_->isMaximized() && !window_->isFullScreen())
                Remember(window_->objectName(), window_->geometry());
            break;
        default:
            break;
    }
    return false;
}
