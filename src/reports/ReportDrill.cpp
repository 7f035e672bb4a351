/*
 * Opens the journal on one item from a summary line, a balance line or an audit entry. Each path
 * loads the journal first, then sets its period combos, found by object name, and ends in
 * QueryAndShow. Pending events are processed in between, so that reactions to the new filter are
 * done before the query reads it.
 */
#include "reports/ReportDrill.h"

#include <QComboBox>

#include "core/TextUtil.h"
#include "journal/MxLst.h"
#include "platform/Form.h"
#include "platform/Ui.h"
#include "reports/BalanceLogic.h"

namespace {

// Null when the journal has no combo of that name; Select accepts this.
QComboBox *Combo(MxLst &journal, const QString &name, int index)
{
    return journal.findChild<QComboBox *>(ControlName(name, index));
}

// A null combo or an index outside the list changes nothing, so -1 from a failed lookup keeps the
// journal's default.
void Select(QComboBox *c, int index)
{
    if (c && index >= 0 && index < c->count())
        c->setCurrentIndex(index);
}

MxLst &LoadedJournal(const QString &item)
{
    MxLst &journal = form<MxLst>();
    journal.ensureLoaded();
    journal.itemCombo()->setCurrentText(item);
    return journal;
}

void QueryAndShow(MxLst &journal, const QString &id = QString())
{
    // The query comes first, because the line to select exists only in its result.
    journal.QueryAll();
    if (!id.isEmpty()) {
        const QStringList &ids = journal.list()->ids();
        journal.list()->selectLine(int(ids.indexOf(id)));
    }
    Ui::DoEvents(3);
    journal.showModal();
}

}  // namespace

void DrillSummaryIntoJournal(const QString &item, const QList<int> &start, const QList<int> &end)
{
    MxLst &journal = LoadedJournal(item);
    for (int i = 0; i < 5; ++i) {
        Select(Combo(journal, QStringLiteral("Cmb"), i), start.value(i, -1));
        Select(Combo(journal, QStringLiteral("Cmb2"), i), end.value(i, -1));
    }
    Ui::DoEvents(4);
    QueryAndShow(journal);
}

void DrillBalanceIntoJournal(const QString &item, const QString &latestTime)
{
    MxLst &journal = LoadedJournal(item);
    Ui::DoEvents(4);
    const QDate d = ParseDate(latestTime).date();
    QComboBox *year = Combo(journal, QStringLiteral("Cmb"), 0);
    QComboBox *month = Combo(journal, QStringLiteral("Cmb"), 1);
    QComboBox *day = Combo(journal, QStringLiteral("Cmb"), 2);
    if (year && month && day) {
        QStringList years;
        for (int i = 0; i < year->count(); ++i)
            years.append(year->itemText(i));
        // The month goes in as a zero-based position: a combo showing 05 gives 4. An index below 0
        // in the answer means that part stays.
        const StartMove m =
            MoveStartBack(d.year(), d.month(), years, year->currentIndex(), month->currentText().toInt() - 1);
        // Year, then month, then day, since the length of a month depends on the first two.
        if (m.yearIndex >= 0) {
            Select(year, m.yearIndex);
            Ui::DoEvents(3);
        }
        if (m.monthIndex >= 0) {
            Select(month, m.monthIndex);
            if (m.dayIndex < 0)
                Ui::DoEvents(3);
        }
        Select(day, m.dayIndex);
    }
    QueryAndShow(journal);
}

void DrillEntryIntoJournal(const QString &item, const QString &time, const QString &id)
{
    MxLst &journal = LoadedJournal(item);
    // Cut by fixed positions: 2024-05-03 14:20 gives 2024, 05 and 03.
    const QStringList day{time.mid(0, 4), time.mid(5, 2), time.mid(8, 2)};
    for (const QString &row : {QStringLiteral("Cmb"), QStringLiteral("Cmb2")}) {
        for (int i = 0; i < 3; ++i)
            if (QComboBox *c = Combo(journal, row, i))
                Select(c, c->findText(day.at(i)));
    }
    // First hour and minute for the start, last for the end, so the period spans the day.
    for (int i = 3; i < 5; ++i) {
        QComboBox *start = Combo(journal, QStringLiteral("Cmb"), i);
        QComboBox *end = Combo(journal, QStringLiteral("Cmb2"), i);
        Select(start, 0);
        if (end)
            Select(end, end->count() - 1);
    }
    Ui::DoEvents(4);
    QueryAndShow(journal, id);
}
