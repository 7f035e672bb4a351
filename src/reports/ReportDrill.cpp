#include "reports/ReportDrill.h"

#include "journal/MxLst.h"
#include "platform/Form.h"
#include "platform/Ui.h"
#include "reports/BalanceLogic.h"

namespace {

// The journal loaded (with what it remembers) and the drill-down's filters
// set over it.
MxLst &LoadedJournal(const QString &item, const Period &period)
{
    MxLst &journal = form<MxLst>();
    journal.ensureLoaded();
    journal.drillTo(item, period);
    return journal;
}

void QueryAndShow(MxLst &journal, const QString &id)
{
    journal.QueryAll();
    if (!id.isEmpty()) {
        const QStringList &ids = journal.list()->ids();
        journal.list()->selectLine(int(ids.indexOf(id)));
    }
    Ui::DoEvents(3);
    journal.showModal();
}

}  // namespace

void DrillIntoJournal(const QString &item, const Period &period, const QString &id)
{
    MxLst &journal = LoadedJournal(item, period);
    Ui::DoEvents(4);
    QueryAndShow(journal, id);
}

void DrillSummaryIntoJournal(const QString &item, const Period &period)
{
    DrillIntoJournal(item, period);
}

void DrillBalanceIntoJournal(const QString &item, const QString &latestTime)
{
    // From the journal's opening period, not a remembered one: a period that
    // ended before the item's latest entry would leave that entry out.
    MxLst &journal = form<MxLst>();
    journal.ensureLoaded();
    Period period = journal.defaultPeriod();
    journal.drillTo(item, period);
    Ui::DoEvents(4);
    period.from = StartBefore(latestTime, period.from, journal.years());
    journal.setPeriod(period);
    Ui::DoEvents(3);
    QueryAndShow(journal, QString());
}

void DrillEntryIntoJournal(const QString &item, const QString &time, const QString &id)
{
    const QString day = time.left(10);
    DrillIntoJournal(item, {day + QStringLiteral(" 00:00"), day + QStringLiteral(" 23:59")}, id);
}
