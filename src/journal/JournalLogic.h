#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>
#include <functional>

#include "core/EntryRules.h"
#include "core/EntryStore.h"
#include "core/LedgerContext.h"
#include "core/TextUtil.h"

class QDate;

// Plain operations of the journal and the entry editor: building the journal
// statements, composing its lines and the editor's id counters. Nothing here touches a widget or the server.
namespace Journal {

// What the journal's filter controls hold at the moment of a query.
struct Filter {
    QString from;          // yyyy-mm-dd HH:MM, inclusive
    QString to;            // yyyy-mm-dd HH:MM, inclusive
    QString itemText;      // as typed, cleaned by the statement builder
    int itemMatch = 0;     // 0 equals, 1 contains
    int direction = 0;     // 0 both, 1 increases, 2 decreases
    QString remark;        // as typed
    QString operatorName;  // "" = all operators
    int order = 0;         // 0 by item, 1 by time, 2 by value
};

struct Statement {
    QString sql;
    QVariantList params;
};

struct Query {
    Statement rows;     // the journal rows
    Statement opening;  // opening sums per item before the period (balance mode only)
    bool balanceMode = true;
};

// Which forms of the statements the backend takes (all off: the plain
// statements every backend takes).
struct Forms {
    // The opening sums found item by item (SQLite).
    bool openingByItem = false;
    // By item, the rows walked item by item from IX_Zhang_ItemRows (an SQLite
    // file that has it).
    bool rowsByItemWalk = false;
};
// The forms for the configured backend.
Forms BackendForms();

// The journal statement and, for balance mode, the grouped opening statement
// with the same ledger and item conditions.
Query BuildQuery(const Filter &f, const QString &ledgerId, const QString &itemWord, const Forms &forms = {});

// Opening sums keyed the way the server compares item names: a server that
// ignores letter case in "=" and GROUP BY merges "abc" and "ABC" into one sum
// (SQL Server also "Ａ4纸" and "A4纸 ", ServerTextKey).
class OpeningSums {
public:
    explicit OpeningSums(bool caseInsensitive = false, bool widthInsensitive = false)
        : caseInsensitive_(caseInsensitive), widthInsensitive_(widthInsensitive)
    {
    }
    // Rows of the grouped statement: (item, sum); an empty or null sum
    // counts as 0.
    void load(const QList<QStringList> &rows);
    double of(const QString &item) const;

private:
    QString key(const QString &item) const;
    bool caseInsensitive_;
    bool widthInsensitive_;
    QHash<QString, double> sums_;
};

// Steps 7 and 8 of a query with rows: an opening separator, every entry line
// with its separator, and the totals line, appended to lines with the entry's
// id (or "") at the same index of ids. The opening sums are asked for once,
// when balance mode meets its first item; progress is offered every banner
// caption, to be composed only when it is shown.
using Caption = std::function<QString()>;
void ComposeLines(const QVector<QStringList> &table, int rowCount, bool balanceMode,
                  const std::function<const OpeningSums &()> &openings,
                  const std::function<void(const Caption &caption)> &progress, QStringList &lines,
                  QStringList &ids);

// Read by the one rule of the whole program.
using ::NumericValue;

// The rules the editor shares with the quick entry, and the markers of
// removed entries, as the store writes them.
using ::CorrectionMarker;
using ::DeletionMarker;
using EntryRules::AutoSign;
using EntryRules::ClampedDayIndex;
using EntryRules::CollapseHyphens;
using EntryRules::EntryCheck;
using EntryRules::SignedNumStr;
inline constexpr auto &CheckEntry = EntryRules::CheckBoxes;

// New entry ids: a year letter, month, day, then seven digits holding the
// seconds of the chosen time of day times 100 plus the sequence counter.
using ::EntryIdPrefix;
QString EntryIdCandidate(const QString &prefix, int hour, int minute, int seconds, int sequence);
// Moves the counters on after a candidate was built; a carry moves the minute
// (index 0..59) and from there the hour (index 0..23).
void AdvanceIdCounters(int &seconds, int &sequence, int &minuteIndex, int &hourIndex);

// The quick periods beside the period boxes, from the first minute of their
// first day. The running ones (today, this week, month, year) end with today,
// as the windows' opening period does; last month ends with its last day as
// the day boxes allow it (ClampedDayIndex: every fourth year has 29 February).
// Weeks start on Monday.
enum class QuickPeriod { Today, ThisWeek, ThisMonth, LastMonth, ThisYear };
Period QuickPeriodOf(QuickPeriod kind, const QDate &today);
// Their captions, in the order of the enumeration.
QStringList QuickPeriodCaptions();

// The period a window shows again that it remembered on `day`: one that was a
// quick period on that day (the opening period, this month to today, first)
// is that quick period of `today`, so that a month remembered yesterday
// still runs to today; any other period comes back as it was.
Period ReopenedPeriod(const Period &remembered, const QDate &day, const QDate &today);

}  // namespace Journal
