/*
 * A tool button that shows a calendar in a pop-up and writes the picked day into a row of period
 * boxes. Each click runs open(), which takes the range and the selected day afresh from the boxes.
 * Both calendar signals lead to choose(), which hides the pop-up, writes through
 * PeriodBoxes::SetDate and emits chosen() if that succeeds. The button keeps plain pointers to
 * boxes it does not own, so they have to exist as long as it is used.
 */
#include "journal/PeriodCalendar.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "journal/PeriodBoxes.h"

PeriodCalendar::PeriodCalendar(const QList<QComboBox *> &boxes, const QString &name,
                               const QString &accessibleName, QWidget *parent)
    : QToolButton(parent), boxes_(boxes)
{
    setObjectName(name);
    setAccessibleName(accessibleName);
    setText(QStringLiteral("日历"));
    setFocusPolicy(Qt::StrongFocus);

    // A pop-up of its own rather than a menu: a menu keeps the arrow keys for
    // its entries, and the calendar needs them to move between days.
    popup_ = new QFrame(this, Qt::Popup);
    popup_->setObjectName(name + QStringLiteral("Popup"));
    popup_->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(popup_);
    layout->setContentsMargins(2, 2, 2, 2);
    calendar_ = new QCalendarWidget(popup_);
    calendar_->setObjectName(QStringLiteral("Calendar"));
    calendar_->setAccessibleName(accessibleName);
    calendar_->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    calendar_->setFirstDayOfWeek(Qt::Monday);
    calendar_->setGridVisible(true);
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    layout->addWidget(calendar_);

    connect(this, &QToolButton::clicked, this, [this] { open(); });
    connect(calendar_, &QCalendarWidget::clicked, this, [this](QDate d) { choose(d); });
    connect(calendar_, &QCalendarWidget::activated, this, [this](QDate d) { choose(d); });
}

bool PeriodCalendar::isOpen() const
{
    return popup_->isVisible();
}

void PeriodCalendar::open()
{
    const QDate first = PeriodBoxes::FirstDay(boxes_);
    const QDate last = PeriodBoxes::LastDay(boxes_);
    if (!first.isValid() || !last.isValid())
        return;
    // The range goes first: a selection outside the range in force would not be kept.
    calendar_->setDateRange(first, last);
    const QDate shown = PeriodBoxes::Date(boxes_);
    calendar_->setSelectedDate(shown.isValid() ? shown : first);

    // Under the button, inside the screen's room.
    popup_->adjustSize();
    const QSize size = popup_->sizeHint();
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen *s = screen()) {
        // QRect::bottom() is the last row inside, hence the + 1. On a screen of 1080 rows from 0,
        // a pop-up 200 high at 900 would end at 1100, past 1080, and goes above the button.
        const QRect room = s->availableGeometry();
        if (at.y() + size.height() > room.bottom() + 1)
            at.setY(mapToGlobal(QPoint(0, 0)).y() - size.height());
        // The inner max keeps the upper limit from falling below the lower one, which std::clamp
        // requires, when the pop-up is wider than the screen.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - size.width())));
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - size.height())));
    }
    popup_->move(at);
    popup_->show();
    calendar_->setFocus(Qt::PopupFocusReason);
}

void PeriodCalendar::choose(const QDate &date)
{
    popup_->hide();
    if (PeriodBoxes::SetDate(boxes_, date))
        Q_EMIT chosen();
    setFocus(Qt::PopupFocusReason);
}
