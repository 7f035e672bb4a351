#pragma once

#include <QString>

#include "core/LedgerContext.h"

// Opening the journal on one item from the summary, the balance list or the
// audit trail: the journal is loaded with what it remembers, takes the item
// and the period with every row of them (MxLst::drillTo), runs its query and
// shows modally over the calling window.

// The journal on `item` for `period`, with the line of entry `id` selected
// when one is given.
void DrillIntoJournal(const QString &item, const Period &period, const QString &id = QString());
// From the summary: the summary's own period.
void DrillSummaryIntoJournal(const QString &item, const Period &period);
// latestTime: the item's latest entry time; the journal's opening period
// (not a remembered one) starts earlier when needed so that this entry is
// inside it.
void DrillBalanceIntoJournal(const QString &item, const QString &latestTime);
// One entry of the audit trail: the journal lists the entry's item on the
// day of its time and selects the entry's line.
void DrillEntryIntoJournal(const QString &item, const QString &time, const QString &id);
