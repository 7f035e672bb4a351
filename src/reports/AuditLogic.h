#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

// Plain operations of the audit window (ZmSh): reading the markers a deletion
// or a correction writes into ZBID, following corrections to the live entry,
// and composing the window's grid lines. Nothing here touches a widget or the
// server.
namespace Audit {

// One row of Zhang as the audit statements read it.
struct Row {
    QString zbid;
    QString usr;
    QString tm;
    QString id;
    QString item;
    double sl = 0;
    QString bz;
    bool operator==(const Row &o) const { return zbid == o.zbid && id == o.id; }
};
// Rows of a query's result (ZBID, USR, TM, ID, ITEM, SL, BZ).
QList<Row> RowsOf(const QList<QStringList> &table);

// A marker split from its end: who, "#", ledger, "#", the 16-character stamp
// yyyy-mm-dd HH:MM. An operator name may itself hold "#"; the ledger id never
// does, so the last two "#" delimit it.
struct Marker {
    bool valid = false;
    QString who;
    QString ledger;
    QString stamp;
};
Marker ParseMarker(const QString &zbid);
// The marker of ledgerId (who and stamp of any form) or not.
bool IsMarkerOf(const QString &zbid, const QString &ledgerId);
// "#" + ledger + "#": the text the statements compare in front of the stamp.
QString LedgerTag(const QString &ledgerId);

// Whether text has the form of an entry id: 12 characters, a year letter
// (any character but a digit or a blank) and eleven digits.
bool HasEntryIdForm(const QString &text);

enum class Fate { Live, Deleted, Corrected };

// One line of a chain: the row, what happened to it, by whom (the deleting
// operator, or the replacement's operator) and when (the marker's stamp).
struct Step {
    Row row;
    Fate fate = Fate::Live;
    QString by;
    QString at;
};
using Chain = QList<Step>;

// Follows corrections. Given the removed rows of a period, it asks for the
// rows of the ledger carrying the ids that correction markers name, round by
// round, until every chain ends in a live entry, a deletion, or a marker whose
// id names no row of the ledger (which counts as a deletion by the name it
// carries).
class ChainBuilder {
public:
    ChainBuilder(QString ledgerId, const QList<Row> &removed);

    // Ids still to be read (each asked for once); empty when every chain is known.
    QStringList wanted();
    // Rows read for wanted ids; rows of other ledgers are ignored.
    void add(const QList<Row> &rows);

    // One chain per removed row, in the order of the markers' stamps (then
    // time and id). A removed row that is already a step of another listed
    // chain does not start a chain of its own.
    QList<Chain> chains() const;
    // What happened to row r.
    Step stepOf(const Row &r) const;

private:
    const Row *replacementOf(const Row &r, const Marker &m) const;

    QString ledger_;
    QList<Row> removed_;
    QHash<QString, QList<Row>> byId_;
    QSet<QString> asked_;
};

// The grid: columns 时间 (1620), 操作员 (890), item word (1980), 数量 (number
// cell), 备注 (1800), 处理 (540), 处理人 (1080, an entry id whole), 处理时间 (1620). A step after
// the first line of a chain shows "└" in front of its time.
QString SpacerLine();
QString CaptionLine(const QString &itemWord);
QString SeparatorLine();
QString BottomLine();
QStringList HeaderLines(const QString &itemWord);
// Separator, spacer, bottom line.
QStringList ClosingLines();
QString StepLine(const Step &s, bool first);
// "合计：" with the count of deletions and corrections listed.
QString TotalsLine(int deletions, int corrections);

// The lines of the chains: a separator, then for each chain its steps and a
// separator, then the totals line; ids[i] is the id of the row behind line i
// ("" for other lines), liveIds the lines of live replacements.
struct Lines {
    QStringList lines;
    QStringList ids;
    QList<int> liveLines;
    QHash<int, Row> rows;
};
Lines ComposeLines(const QList<Chain> &chains);

}  // namespace Audit
