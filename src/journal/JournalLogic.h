#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>
#include <functional>

#include "core/TextUtil.h"

// Plain operations of the journal and the entry editor: building the journal
// statements, composing its lines, markers, day clamping, new entry ids and
// the editor's validation. Nothing here touches a widget or the server.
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

// The journal statement and, for balance mode, the grouped opening statement
// with the same ledger and item conditions.
Query BuildQuery(const Filter &f, const QString &ledgerId, const QString &itemWord);

// Opening sums keyed the way the server compares item names: a server that
// ignores letter case in "=" and GROUP BY merges "abc" and "ABC" into one sum
// (SQL Server also "Ａ4纸" and "A4纸 ", ServerTextKey).
class OpeningSums {
public:
    explicit OpeningSums(bool caseInsensitive = false, bool widthInsensitive = false)
        : caseInsensitive_(caseInsensitive), widthInsensitive_(widthInsensitive)
    {
    }
    // Rows of the grouped statement: (item, sum) from row 1 on, as the gateway
    // leaves them; an empty or null sum counts as 0.
    void load(const QVector<QStringList> &table, int rowCount);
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

// Marker written into ZBID of a deleted entry, and of an entry replaced by a
// correction (which starts with the replacement's id).
QString DeletionMarker(const QString &operatorName, const QString &ledgerId, const QString &date,
                       const QString &time);
QString CorrectionMarker(const QString &newId, const QString &ledgerId, const QString &date,
                         const QString &time);

// Day index (0 = "01") after a month or year change: April, June, September
// and November end on the 30th, February on the 29th in years divisible by 4
// and on the 28th otherwise.
int ClampedDayIndex(int year, int month, int dayIndex);

// New entry ids: a year letter, month, day, then seven digits holding the
// seconds of the chosen time of day times 100 plus the sequence counter.
QString EntryIdPrefix(int year, const QString &month, const QString &day);
QString EntryIdCandidate(const QString &prefix, int hour, int minute, int seconds, int sequence);
// Moves the counters on after a candidate was built; a carry moves the minute
// (index 0..59) and from there the hour (index 0..23).
void AdvanceIdCounters(int &seconds, int &sequence, int &minuteIndex, int &hourIndex);

// The quantity box's automatic sign: a text starting with a digit gets "+", one
// starting with "." gets "+0"; leading blanks go in both cases. Other texts
// come back unchanged.
QString AutoSign(const QString &text);

// " -" and "- " collapse to "-" until none is left.
QString CollapseHyphens(QString s);

// Validation of the editor's input, in the order the boxes are checked. The
// box texts are those the boxes show when validation stops.
struct EntryCheck {
    bool ok = false;
    QString message;  // shown when !ok
    QString title;
    QString itemBox;
    QString qtyBox;
    QString item;    // cleaned item, valid when ok
    QString remark;  // cleaned remark, valid when ok
    double value = 0;
};
EntryCheck CheckEntry(const QString &itemText, const QString &qtyText, const QString &remarkText,
                      const QString &itemWord, const QString &qtyCaption);

// "+" + NumStr(v) for a value that is not negative, NumStr(v) otherwise.
QString SignedNumStr(double v);

}  // namespace Journal
