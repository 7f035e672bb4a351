/*
 * Translates between rows of combo boxes and moments or dates. Fill lays down the entries the
 * other functions rely on: positions 0 to 4 of a list are year, month, day, hour and minute, and a
 * month or day stands at its number minus one. Text and Date read the boxes; Select, SelectWhole
 * and SetDate write them, the last two ending in ClampDay so that the day fits the month. No state
 * is kept here: the boxes themselves hold the moment.
 */
#include "journal/PeriodBoxes.h"

#include <QComboBox>
#include <QDate>
#include <QRegularExpression>
#include <algorithm>

#include "core/AppState.h"
#include "core/TextUtil.h"
#include "journal/JournalLogic.h"
#include "platform/Controls.h"
#include "platform/RememberedFilters.h"

namespace PeriodBoxes {

QString Text(const QList<QComboBox *> &boxes)
{
    return boxes.at(0)->currentText() + QLatin1Char('-') + boxes.at(1)->currentText() + QLatin1Char('-') +
           boxes.at(2)->currentText() + QLatin1Char(' ') + boxes.at(3)->currentText() + QLatin1Char(':') +
           boxes.at(4)->currentText();
}

void Select(const QList<QComboBox *> &boxes, const QString &moment)
{
    // The offsets step over the separators: "2024-03-15 08:30" gives 2024, 03, 15, 08 and 30.
    const QStringList parts{moment.mid(0, 4), moment.mid(5, 2), moment.mid(8, 2), moment.mid(11, 2),
                            moment.mid(14, 2)};
    // Bounded by both lists, so a row of three boxes takes just the date.
    for (qsizetype i = 0; i < boxes.size() && i < parts.size(); ++i) {
        const int at = boxes.at(i)->findText(parts.at(i));
        if (at >= 0)
            boxes.at(i)->setCurrentIndex(at);
    }
}

bool SelectWhole(const QList<QComboBox *> &boxes, const QString &moment)
{
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$"));
    if (boxes.size() < 5 || !form.match(moment).hasMatch())
        return false;
    const QStringList parts{moment.mid(0, 4), moment.mid(5, 2), moment.mid(8, 2), moment.mid(11, 2),
                            moment.mid(14, 2)};
    // The indices are collected before a box is touched, so a value missing from the last box
    // still leaves the first ones unmoved.
    int at[5];
    for (int i = 0; i < 5; ++i) {
        at[i] = boxes.at(i)->findText(parts.at(i));
        if (at[i] < 0)
            return false;
    }
    // The day after the month and year, so that it is clamped to them once.
    for (int i : {0, 1, 3, 4, 2})
        boxes.at(i)->setCurrentIndex(at[i]);
    ClampDay(boxes);
    return true;
}

bool SetDate(const QList<QComboBox *> &boxes, const QDate &date)
{
    if (boxes.size() < 3 || !date.isValid())
        return false;
    // The year is looked up by its text because the range moves with Fill's base; month and day
    // can be set by position.
    const int year = boxes.at(0)->findText(QString::number(date.year()));
    if (year < 0)
        return false;
    boxes.at(0)->setCurrentIndex(year);
    boxes.at(1)->setCurrentIndex(date.month() - 1);
    boxes.at(2)->setCurrentIndex(date.day() - 1);
    ClampDay(boxes);
    return true;
}

QDate Date(const QList<QComboBox *> &boxes)
{
    if (boxes.size() < 3)
        return {};
    const int y = boxes.at(0)->currentText().toInt();
    const int m = boxes.at(1)->currentText().toInt();
    const QDate first(y, m, 1);
    if (!first.isValid())
        return {};
    // With April and day 31 shown, min(31, 30) - 1 adds 29 days to 1 April and gives 30 April.
    return first.addDays(std::min(boxes.at(2)->currentText().toInt(), first.daysInMonth()) - 1);
}

QDate FirstDay(const QList<QComboBox *> &boxes)
{
    // The range functions trust the year box to be in rising order, as Fill leaves it: its first
    // entry gives 1 January, its last 31 December.
    return boxes.isEmpty() || boxes.at(0)->count() == 0 ? QDate()
                                                        : QDate(boxes.at(0)->itemText(0).toInt(), 1, 1);
}

QDate LastDay(const QList<QComboBox *> &boxes)
{
    const QComboBox *years = boxes.value(0);
    return !years || years->count() == 0 ? QDate()
                                         : QDate(years->itemText(years->count() - 1).toInt(), 12, 31);
}

void ClampDay(const QList<QComboBox *> &boxes)
{
    if (boxes.size() < 3 || boxes.at(2)->count() == 0)
        return;
    // Year and month go in as numbers, the day as an index from 0, and an index comes back.
    const int day = boxes.at(2)->currentIndex();
    const int clamped =
        Journal::ClampedDayIndex(boxes.at(0)->currentText().toInt(), boxes.at(1)->currentText().toInt(), day);
    if (clamped != day)
        boxes.at(2)->setCurrentIndex(clamped);
}

void Fill(const QList<QComboBox *> &from, const QList<QComboBox *> &to, const QDate &base, int toDay)
{
    const int y = base.year();
    for (const QList<QComboBox *> *group : {&from, &to}) {
        const QList<QComboBox *> &g = *group;
        for (QComboBox *c : g)
            c->blockSignals(true);
        g.at(0)->addItems(NumberedEntries(y - 10, y + 20, 4));
        // The list starts at y - 10, so index 10 is base's own year: for 2024 it runs from 2014 to
        // 2044.
        g.at(0)->setCurrentIndex(10);
        g.at(1)->addItems(NumberedEntries(1, 12, 2));
        g.at(1)->setCurrentIndex(base.month() - 1);
        g.at(2)->addItems(NumberedEntries(1, 31, 2));
        g.at(3)->addItems(NumberedEntries(0, 23, 2));
        g.at(4)->addItems(NumberedEntries(0, 59, 2));
        for (QComboBox *c : g)
            c->blockSignals(false);
    }
    from.at(2)->setCurrentIndex(0);
    from.at(3)->setCurrentIndex(0);
    from.at(4)->setCurrentIndex(0);
    // Days count from 1 and indices from 0: day 31 is index 30.
    to.at(2)->setCurrentIndex(toDay - 1);
    to.at(3)->setCurrentIndex(23);
    to.at(4)->setCurrentIndex(59);
}

void RestoreRemembered(const RememberedFilters &r, const QList<QComboBox *> &from,
                       const QList<QComboBox *> &to)
{
    const Period p = Journal::ReopenedPeriod({r.text(QStringLiteral("From")), r.text(QStringLiteral("To"))},
                                             ParseDate(r.text(QStringLiteral("Day"))).date(),
                                             ParseDate(App().ServerDate).date());
    SelectWhole(from, p.from);
    SelectWhole(to, p.to);
}

}  // namespace PeriodBoxes
