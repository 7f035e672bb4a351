#pragma once

#include <QList>
#include <QString>

class QComboBox;
class QDate;
class RememberedFilters;

// The five boxes of a moment in the journal, the editor and the summary:
// year, month, day ("01".."31"), hour and minute.
namespace PeriodBoxes {

// The moment they show, "yyyy-mm-dd HH:MM".
QString Text(const QList<QComboBox *> &boxes);

// Fills both rows of boxes for a period: years from ten before `base` to
// twenty after, `from` at the first minute of base's month, `to` at 23:59 of
// day `toDay` of that month. The boxes' signals stay quiet while filling.
void Fill(const QList<QComboBox *> &from, const QList<QComboBox *> &to, const QDate &base, int toDay);

// Selects the moment "yyyy-mm-dd HH:MM" box by box; a part a box does not
// hold leaves that box as it was.
void Select(const QList<QComboBox *> &boxes, const QString &moment);

// Selects the moment only when every box holds its value; false (and the
// boxes as they were) for any other text.
bool SelectWhole(const QList<QComboBox *> &boxes, const QString &moment);

// Sets year, month and day, in this order, the day last so that a shorter
// month met on the way does not cut it; the clamping rule applies to the
// result. False (nothing changed) when the year is not in the year box.
bool SetDate(const QList<QComboBox *> &boxes, const QDate &date);

// The day the boxes show as a calendar date: a day the boxes allow but the
// calendar does not (29 February 2100) becomes the month's last day.
QDate Date(const QList<QComboBox *> &boxes);

// The first and last day the year box offers.
QDate FirstDay(const QList<QComboBox *> &boxes);
QDate LastDay(const QList<QComboBox *> &boxes);

// Moves the day back to the last day of the month shown when that month is
// shorter.
void ClampDay(const QList<QComboBox *> &boxes);

// The period a window remembered (From, To and the Day it was left on) put
// into its two rows as it reopens today; a row the boxes cannot show (its
// year no longer offered, a damaged entry) stays at its default.
void RestoreRemembered(const RememberedFilters &r, const QList<QComboBox *> &from,
                       const QList<QComboBox *> &to);

}  // namespace PeriodBoxes
