#include "platform/WindowFit.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPointer>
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
// Controls closer than this belong together and never go to different lines.
constexpr int kTouching = 6;
// Space between the lines of a wrapped row.
constexpr int kLineGap = 6;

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

// A label that breaks its lines gets from a layout the height of a guessed
// width; at some scales its text needs more at the width it was given.
void GiveWrappedLabelsTheirHeight(QWidget *window)
{
    if (!window->layout())
        return;
    bool grown = false;
    for (QLabel *l : window->findChildren<QLabel *>()) {
        if (!l->wordWrap() || !l->isVisibleTo(window) || l->text().isEmpty())
            continue;
        const int need = l->heightForWidth(l->width());
        if (need > l->height()) {
            l->setMinimumHeight(need);
            grown = true;
        }
    }
    if (grown) {
        window->layout()->invalidate();
        window->layout()->activate();
    }
}

// A window laid out by its layout whose smallest size the screen does not
// hold: its lists give up width and height (they scroll), down to two lines
// each, and its boxes the width beyond their text.
void ShrinkListsToRoom(QWidget *window, const QSize &room)
{
    QLayout *layout = window->layout();
    if (!layout || layout->sizeConstraint() == QLayout::SetFixedSize)
        return;
    QList<QAbstractItemView *> lists;
    for (QAbstractItemView *v : window->findChildren<QAbstractItemView *>())
        if (v->isVisibleTo(window) && v->window() == window)
            lists << v;
    if (lists.isEmpty())
        return;
    const int floor = 2 * window->fontMetrics().lineSpacing() + 8;
    // Room for a grip bar the window manager may add below a resizable window.
    const QSize fits = room - QSize(0, 8);
    // A list at its floor gives nothing more: the others give the rest.
    for (int pass = 0; pass < 4; ++pass) {
        layout->activate();
        const QSize need = layout->minimumSize();
        const int wide = need.width() - fits.width(), high = need.height() - fits.height();
        if (wide <= 0 && high <= 0)
            return;
        int giving = 0;
        for (const QAbstractItemView *v : lists)
            giving += v->minimumHeight() > floor ? 1 : 0;
        for (QAbstractItemView *v : lists) {
            if (wide > 0)
                v->setMinimumWidth(std::max(std::min(v->minimumWidth(), 120), v->minimumWidth() - wide));
            if (high > 0 && giving > 0 && v->minimumHeight() > floor)
                v->setMinimumHeight(std::max(floor, v->minimumHeight() - (high + giving - 1) / giving));
        }
        // Boxes side by side give up the width they have beyond their text.
        if (wide > 0)
            for (QComboBox *c : window->findChildren<QComboBox *>())
                if (c->isVisibleTo(window) && c->minimumWidth() > c->minimumSizeHint().width())
                    c->setMinimumWidth(std::max(c->minimumSizeHint().width(), c->minimumWidth() - wide));
        layout->invalidate();
    }
    layout->activate();
}

QMargins FrameOf(const QWidget *w)
{
    const QRect outer = w->frameGeometry(), inner = w->geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

const QScreen *OrPrimary(const QScreen *s)
{
    return s ? s : QGuiApplication::primaryScreen();
}

// A plain frame or group whose controls are laid out in it, as opposed to a
// control made of parts (a combo box and its line edit, a list).
bool HoldsControls(const QWidget *w)
{
    if (qobject_cast<const QGroupBox *>(w))
        return true;
    const QString kind = QString::fromLatin1(w->metaObject()->className());
    return (kind == QLatin1String("QFrame") || kind == QLatin1String("QWidget")) &&
           !w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty();
}

struct Placed {
    QWidget *w;
    QRect was;  // before wrapping
    QRect now;
};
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

QString PlaceKey(const QString &name, const QScreen *screen)
{
    screen = OrPrimary(screen);
    if (!screen)
        return name;
    const qreal ratio = screen->devicePixelRatio();
    const QSize size = screen->geometry().size();
    return name + QStringLiteral(" %1x%2 %3")
                      .arg(qRound(size.width() * ratio))
                      .arg(qRound(size.height() * ratio))
                      .arg(qRound(ratio * 100));
}

int WrapRows(QWidget *container, int width, const QWidget *skip)
{
    QList<Placed> items;
    int margin = width;
    for (QWidget *w : container->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (w->isWindow())
            continue;
        items.append({w, w->geometry(), w->geometry()});
        margin = std::min(margin, std::max(0, w->x()));
    }
    if (items.isEmpty())
        return 0;
    const int limit = width - margin;
    // Frames first: their own rows wrap inside them, and they grow.
    for (Placed &p : items) {
        if (p.w == skip || !HoldsControls(p.w) || p.was.right() < limit)
            continue;
        const int rightMargin = std::max(0, container->width() - 1 - p.was.right());
        const int inner = std::max(1, width - p.was.left() - rightMargin);
        const int grown = WrapRows(p.w, inner, skip);
        p.now.setWidth(inner);
        p.now.setHeight(p.was.height() + grown);
    }
    std::sort(items.begin(), items.end(), [](const Placed &a, const Placed &b) {
        return a.was.top() != b.was.top() ? a.was.top() < b.was.top() : a.was.left() < b.was.left();
    });
    int dy = 0;
    qsizetype i = 0;
    while (i < items.size()) {
        // A row: every control that overlaps the first one's height.
        qsizetype end = i + 1;
        int bottom = items.at(i).was.bottom();
        while (end < items.size() && items.at(end).was.top() <= bottom) {
            bottom = std::max(bottom, items.at(end).was.bottom());
            ++end;
        }
        QList<Placed *> row;
        for (qsizetype k = i; k < end; ++k)
            row.append(&items[k]);
        std::sort(row.begin(), row.end(),
                  [](const Placed *a, const Placed *b) { return a->was.left() < b->was.left(); });
        int top = row.first()->was.top(), right = 0, height = 0;
        for (const Placed *p : row) {
            right = std::max(right, p->was.left() + p->now.width() - 1);
            height = std::max(height, p->was.bottom() - top + 1);
        }
        const bool wraps = right >= limit && !(row.size() == 1 && row.first()->w == skip);
        int line = 0, shift = 0, lineRight = -1, reach = -1;
        const int left = row.first()->was.left();
        for (Placed *p : row) {
            if (wraps && p->w != skip) {
                const bool apart = reach >= 0 && p->was.left() - reach > kTouching;
                // A group of touching controls moves as one: the line breaks
                // only in front of a control standing apart.
                if (apart) {
                    int groupRight = p->was.left() + p->now.width() - 1, touching = groupRight;
                    for (const Placed *q : row) {
                        if (q->was.left() <= p->was.left())
                            continue;
                        if (q->was.left() - touching > kTouching)
                            break;
                        touching = std::max(touching, q->was.left() + q->now.width() - 1);
                    }
                    groupRight = touching;
                    if (groupRight - shift >= limit && lineRight >= 0) {
                        ++line;
                        shift = p->was.left() - left;
                        lineRight = -1;
                    }
                }
                reach = std::max(reach, p->was.left() + p->now.width() - 1);
            }
            p->now.moveTo(p->was.left() - (p->w == skip ? 0 : shift),
                          p->was.top() + dy + (p->w == skip ? 0 : line * (height + kLineGap)));
            lineRight = std::max(lineRight, p->now.right());
        }
        int newBottom = 0;
        for (const Placed *p : row)
            newBottom = std::max(newBottom, p->now.bottom());
        dy = newBottom - bottom;
        i = end;
    }
    for (Placed &p : items) {
        // A panel floating over the grid (a notice shown while a call runs)
        // comes back inside the narrower window.
        if (p.w != skip && p.now.right() >= limit)
            p.now.moveLeft(std::max(margin, limit - p.now.width()));
        if (p.now != p.was)
            p.w->setGeometry(p.now);
    }
    return dy;
}

// ---- WindowPlace ----------------------------------------------------------------

WindowPlace::WindowPlace(QWidget *window) : QObject(window), window_(window)
{
    setObjectName(QStringLiteral("WindowPlace"));
}

WindowPlace *WindowPlace::Attach(QWidget *window)
{
    if (WindowPlace *p = Of(window))
        return p;
    auto *p = new WindowPlace(window);
    window->installEventFilter(p);
    return p;
}

WindowPlace *WindowPlace::Of(const QWidget *window)
{
    return window->findChild<WindowPlace *>(QStringLiteral("WindowPlace"), Qt::FindDirectChildrenOnly);
}

void WindowPlace::keepSize(std::function<QSize(const QSize &)> minimum)
{
    keepSize_ = true;
    minimum_ = std::move(minimum);
}

void WindowPlace::onFit(std::function<void(const QSize &)> fit)
{
    fit_ = std::move(fit);
}

QRect WindowPlace::Remembered(const QString &name, const QScreen *screen)
{
    const QStringList v = ReadSetting(kApp, kSection, PlaceKey(name, screen)).split(QLatin1Char(','));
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

void WindowPlace::Remember(const QString &name, const QRect &r, const QScreen *screen)
{
    WriteSetting(kApp, kSection, PlaceKey(name, screen),
                 QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()));
}

void WindowPlace::place()
{
    if (design_.isEmpty())
        design_ = window_->size();
    // The window it opens from: its parent, else the one in front.
    QWidget *opener =
        window_->parentWidget() ? window_->parentWidget()->window() : QApplication::activeWindow();
    if (opener == window_ || (opener && (!opener->isVisible() || opener->isMinimized())))
        opener = nullptr;
    opener_ = opener;
    const QScreen *screen = OrPrimary(opener ? opener->screen() : window_->screen());
    if (!screen)
        return;
    const QMargins frame = FrameOfShownWindows(window_);
    const QRect remembered = Remembered(window_->objectName(), screen);
    // Left on another screen of the same size, it opens there again.
    if (const QScreen *at = remembered.isEmpty() ? nullptr : QGuiApplication::screenAt(remembered.center()))
        screen = at;
    const QRect available = screen->availableGeometry();
    const QSize room = available.marginsRemoved(frame).size();
    if (fit_)
        fit_(room);
    ShrinkListsToRoom(window_, room);
    GiveWrappedLabelsTheirHeight(window_);
    // A window that may be resized is cut to the room down to its smallest
    // size; one of a fixed size keeps it.
    const bool resizable = window_->minimumSize() != window_->maximumSize();
    QSize minimum = resizable ? window_->minimumSize() : window_->size();
    if (keepSize_) {
        minimum = minimum_ ? minimum_(room) : QSize(0, 0);
        window_->setMinimumSize(minimum);
    }
    QRect wanted;
    if (!remembered.isEmpty()) {
        wanted = keepSize_ ? remembered : QRect(remembered.topLeft(), window_->size());
    } else {
        wanted = QRect(QPoint(), keepSize_ ? design_ : window_->size());
        // Centred with its frame: the title bar is taller than the border below.
        const QPoint centre = opener ? opener->frameGeometry().center() : available.center();
        wanted.moveCenter(centre + QPoint(0, (frame.top() - frame.bottom()) / 2));
    }
    centred_ = remembered.isEmpty();
    window_->setGeometry(FitToScreen(wanted, available, frame, minimum));
}

void FitFramed(QWidget *window, int tries)
{
    if (!window->isVisible() || window->isMaximized() || window->isMinimized())
        return;
    const QRect outer = window->frameGeometry();
    // The window manager has not told its frame yet: fitted without it, the
    // title bar would be pushed above the screen.
    // (Qt may also have read a frame in the middle of the framing.)
    if ((outer == window->geometry() || !outer.contains(window->geometry())) &&
        !window->windowFlags().testFlag(Qt::FramelessWindowHint)) {
        if (tries > 0) {
            QPointer<QWidget> w(window);
            QTimer::singleShot(100, window, [w, tries] {
                if (w)
                    FitFramed(w, tries - 1);
            });
        }
        return;
    }
    const QRect available = OrPrimary(window->screen())->availableGeometry();
    if (available.contains(outer))
        return;
    // The smallest size was worked out with a frame guessed before the window
    // manager drew its own: a resizable window gives up what the real frame
    // takes more.
    QSize minimum = window->minimumSize();
    if (minimum != window->maximumSize()) {
        minimum = minimum.boundedTo(available.marginsRemoved(FrameOf(window)).size());
        window->setMinimumSize(minimum);
    }
    window->setGeometry(FitToScreen(window->geometry(), available, FrameOf(window), minimum));
}

void WindowPlace::refit()
{
    // Laid out by now, steps shown: the labels' widths are the real ones.
    const QSize size = window_->frameGeometry().size();
    GiveWrappedLabelsTheirHeight(window_);
    FitFramed(window_);
    // The window manager may still be moving a window it found too large:
    // once more after it settled. A window opened centred that took another
    // size meanwhile (its labels' lines) is centred again.
    QTimer::singleShot(500, this, [this, size] {
        const QRect outer = window_->frameGeometry();
        if (centred_ && opener_ && outer != window_->geometry() && outer.size() != size) {
            QRect r(QPoint(), outer.size());
            r.moveCenter(opener_->frameGeometry().center());
            window_->move(window_->pos() + (r.topLeft() - outer.topLeft()));
        }
        FitFramed(window_);
    });
}

bool WindowPlace::eventFilter(QObject *watched, QEvent *e)
{
    if (watched != window_)
        return false;
    switch (e->type()) {
        case QEvent::Show:
            // Sent before the window reaches the screen; a window restored
            // from the taskbar keeps where it was.
            if (!e->spontaneous()) {
                place();
                // The frame of a window can be larger than the one measured
                // on another window (openbox adds a grip bar below a
                // resizable one): once the window manager framed it, it is
                // fitted again.
                QTimer::singleShot(250, this, [this] { refit(); });
            }
            break;
        case QEvent::Hide:
            if (!e->spontaneous() && !window_->isMinimized() && !window_->isMaximized() &&
                !window_->isFullScreen() && !window_->objectName().isEmpty())
                Remember(window_->objectName(), window_->geometry(), window_->screen());
            break;
        default:
            break;
    }
    return false;
}

// ---- GrowingGrid ----------------------------------------------------------------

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
    WindowPlace *place = WindowPlace::Attach(window);
    place->setDesignSize(g->design_);
    place->onFit([g](const QSize &room) { g->fit(room); });
    // The controls keep their places: the window is not made narrower than
    // its design unless the screen is.
    place->keepSize([g](const QSize &room) {
        return QSize(std::min(g->design_.width(), room.width()),
                     std::min(g->gridDesign_.top() + kGridMinimum, room.height()));
    });
}

void GrowingGrid::fit(const QSize &room)
{
    if (wrapped_ || design_.width() <= room.width())
        return;
    wrapped_ = true;
    const int width = room.width();
    // Laid out at the design size, so that the grid's place is the design's.
    window_->resize(design_);
    const int grown = WrapRows(window_, width, grid_);
    gridDesign_ = QRect(gridDesign_.left(), gridDesign_.top() + grown,
                        gridDesign_.width() - (design_.width() - width), gridDesign_.height());
    design_ = QSize(width, design_.height() + grown);
    grid_->setGeometry(gridDesign_);
    if (WindowPlace *place = WindowPlace::Of(window_))
        place->setDesignSize(design_);
}

bool GrowingGrid::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == window_ && e->type() == QEvent::Resize) {
        const QSize grow = window_->size() - design_;
        grid_->setGeometry(gridDesign_.adjusted(0, 0, grow.width(), grow.height()));
    }
    return false;
}
