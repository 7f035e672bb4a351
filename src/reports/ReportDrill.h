#pragma once

#include <QList>
#include <QString>

// Opening the journal on one item from the summary or the balance list. Both
// load the journal with its defaults, set its filter controls, run its query
// and show it modally over the calling window.

// start / end: the list positions of the summary's five period combos of each
// row; the journal's combos of the same names select the same positions.
void DrillSummaryIntoJournal(const QString &item, const QList<int> &start, const QList<int> &end);
// latestTime: the item's latest entry time; the journal's period start moves
// back so that this entry is inside the period.
void DrillBalanceIntoJournal(const QString &item, const QString &latestTime);
// One entry of the audit trail: the journal lists the entry's item on the
// day of its time and selects the entry's line.
void DrillEntryIntoJournal(const QString &item, const QString &time, const QString &id);
