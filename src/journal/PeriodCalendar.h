#pragma once

#include <QList>
#include <QToolButton>

class QCalendarWidget;
class QComboBox;
class QFrame;

// The button beside a row of period boxes: a calendar opens under it on the
// date the boxes show, and the day chosen (click, or Enter) sets their year,
// month and day; hour and minute stay. Esc closes it unchanged.
class PeriodCalendar : public QToolButton {
    Q_OBJECT
public:
    PeriodCalendar(const QList<QComboBox *> &boxes, const QString &name, const QString &accessibleName,
                   QWidget *parent);

    // The calendar, while it is open or after.
    QCalendarWidget *calendar() const { return calendar_; }
    bool isOpen() const;

Q_SIGNALS:
    // The boxes took a chosen day.
    void chosen();

private:
    void open();
    void choose(const QDate &date);

    QList<QComboBox *> boxes_;
    QFrame *popup_;
    QCalendarWidget *calendar_;
};
