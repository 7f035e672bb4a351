#pragma once

#include <QString>
#include <QVariantList>

// The statement catalogue: every statement the program sends, once. Values are
// bound parameters in the order of the "?" placeholders. Identifiers stay
// unquoted so that the mixed spellings name the same columns on every backend.
namespace Sql {

// ---- ZbLst: ledgers ----------------------------------------------------------
// The opening of a ledger in one statement: (ledger, ledger) -> K, Item, SL,
// Msg, Cmd, GongGao, the server's date and time; the ledger's row with K = 0,
// then one row with K = 1 per operator, its name in Item, in server order.
// now: the dialect's expression of the server's date and time as text.
inline QString LedgerOpenWithOperators(const QString &now)
{
    return QStringLiteral("SELECT 0 AS K, Item, SL, Msg, Cmd, GongGao, ") + now +
           QStringLiteral(
               " AS N FROM ZbLst WHERE ZBid = ? "
               "UNION ALL SELECT 1, Usr, '', '', '', '', '' FROM UsrLst WHERE ZBID = ?");
}
// (candidate ledger id) -> ZbNm
inline const QString LedgerNameOf = QStringLiteral("SELECT ZbNm FROM ZbLst WHERE ZBid = ?");
// PostgreSQL with the shops kept apart (sql/postgresql-tenant.sql): (candidate
// ledger id) -> whether any shop holds it, also one whose rows this login
// cannot see. Refused by a server without the function.
inline const QString LedgerIdTaken = QStringLiteral("SELECT ledger_id_taken(?)");
// (ledger, name, item word, qty word, "自已注册", server date, "您好！")
inline const QString LedgerInsert = QStringLiteral(
    "INSERT INTO ZbLst (ZBid, ZbNm, Item, SL, Bz, BgDate, NdDate, MB, SalesMan, Msg) "
    "VALUES (?, ?, ?, ?, ?, ?, '', '', '', ?)");
// (name, item word, qty word, ledger)
inline const QString LedgerSetType =
    QStringLiteral("UPDATE ZbLst SET ZbNm = ?, Item = ?, SL = ? WHERE ZBid = ?");
// (name, ledger)
inline const QString LedgerRename = QStringLiteral("UPDATE ZbLst SET ZbNm = ? WHERE ZBid = ?");
// (server date, ledger)
inline const QString LedgerSetCmd = QStringLiteral("UPDATE ZbLst SET Cmd = ? WHERE ZBid = ?");
// (announcement value or "", ledger)
inline const QString LedgerSetGongGao = QStringLiteral("UPDATE ZbLst SET GongGao = ? WHERE ZBid = ?");

// ---- the database itself ---------------------------------------------------------
// () -> 1; opening the embedded file for it makes the file and its schema
inline const QString DatabaseOpen = QStringLiteral("SELECT 1");

// (ledger) -> every column of its row, for moving it to another database
inline const QString LedgerRowAll = QStringLiteral(
    "SELECT ZBid, ZbNm, Item, SL, Bz, BgDate, NdDate, MB, SalesMan, Msg, Cmd, GongGao FROM ZbLst WHERE ZBid "
    "= ?");
// the same twelve values
inline const QString LedgerInsertAll = QStringLiteral(
    "INSERT INTO ZbLst (ZBid, ZbNm, Item, SL, Bz, BgDate, NdDate, MB, SalesMan, Msg, Cmd, GongGao) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

// ---- UsrLst: operators ---------------------------------------------------------
// (ledger) -> Usr, server order
inline const QString OperatorList = QStringLiteral("SELECT Usr FROM UsrLst WHERE ZBID = ?");
// (ledger, operator) -> PWD, QX
inline const QString OperatorLogin = QStringLiteral("SELECT PWD, QX FROM UsrLst WHERE ZBID = ? AND Usr = ?");
// (ledger, operator) -> PWD
inline const QString OperatorPassword = QStringLiteral("SELECT PWD FROM UsrLst WHERE ZBID = ? AND Usr = ?");
// (ledger, operator) -> QX
inline const QString OperatorFlags = QStringLiteral("SELECT QX FROM UsrLst WHERE ZBID = ? AND Usr = ?");
// (ledger, "管理员", "")
inline const QString OperatorInsertFirst =
    QStringLiteral("INSERT INTO UsrLst (ZBID, Usr, PWD) VALUES (?, ?, ?)");
// (ledger, operator, "", flags)
inline const QString OperatorInsert =
    QStringLiteral("INSERT INTO UsrLst (ZBID, Usr, PWD, QX) VALUES (?, ?, ?, ?)");
// (flags, ledger, operator)
inline const QString OperatorSetFlags = QStringLiteral("UPDATE UsrLst SET QX = ? WHERE ZBID = ? AND Usr = ?");
// (password hash, ledger, operator)
inline const QString OperatorSetPassword =
    QStringLiteral("UPDATE UsrLst SET PWD = ? WHERE ZBID = ? AND Usr = ?");
// (ledger, operator)
inline const QString OperatorDelete = QStringLiteral("DELETE FROM UsrLst WHERE ZBID = ? AND Usr = ?");

// (ledger) -> Usr, PWD, QX: the operators with their hashes and rights
inline const QString OperatorRowsAll = QStringLiteral("SELECT Usr, PWD, QX FROM UsrLst WHERE ZBID = ?");

// ---- Zhang: journal entries ------------------------------------------------------
// (ledger) -> ITEM, grouped, server order
inline const QString ItemList = QStringLiteral("SELECT ITEM FROM Zhang WHERE ZBID = ? GROUP BY ITEM");
// (ledger, item) -> sum of SL
inline const QString ItemBalance =
    QStringLiteral("SELECT SUM(SL) FROM Zhang WHERE ZBID = ? AND ITEM = ? GROUP BY ZBID, ITEM");
// (ledger, id) -> TM, ITEM, SL, BZ
inline const QString EntryRead =
    QStringLiteral("SELECT TM, ITEM, SL, BZ FROM Zhang WHERE ZBID = ? AND ID = ?");
// (first id, last id, "%" + ledger + "%") -> ID of the live or marked rows of the
// ledger in a window of candidate ids: the probe for a new entry id. One
// statement covers a minute of candidates.
inline const QString EntryIdsTaken =
    QStringLiteral("SELECT ID FROM Zhang WHERE ID >= ? AND ID <= ? AND ZBID LIKE ?");
// (ledger, operator, TM, ID, item, quantity, remark)
inline const QString EntryInsert =
    QStringLiteral("INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) VALUES (?, ?, ?, ?, ?, ?, ?)");
// n rows of (ZBID, operator, TM, ID, item, quantity, remark) in one insert:
// the rows of a ledger moved in from another database, markers kept.
inline QString EntryInsertRows(qsizetype n)
{
    QString sql = QStringLiteral("INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) VALUES ");
    for (qsizetype i = 0; i < n; ++i)
        sql += i ? QStringLiteral(", (?, ?, ?, ?, ?, ?, ?)") : QStringLiteral("(?, ?, ?, ?, ?, ?, ?)");
    return sql;
}
// (ledger, "%#" + ledger + "#%") -> ZBID, USR, TM, ID, ITEM, SL, BZ: every
// row of a ledger, live or marked (the caller keeps the marks naming it).
inline const QString LedgerAllEntries =
    QStringLiteral("SELECT ZBID, USR, TM, ID, ITEM, SL, BZ FROM Zhang WHERE ZBID = ? OR ZBID LIKE ?");
// (ledger) -> ITEM, live entries, their sum of quantities
inline const QString LedgerItemSums =
    QStringLiteral("SELECT ITEM, COUNT(*), SUM(SL) FROM Zhang WHERE ZBID = ? GROUP BY ITEM");
// (ledger, "%#" + ledger + "#%", id, operator, TM, item, quantity, remark) -> ID
// of that very row, live or already removed by another client: whether an
// insert whose answer never came was stored after all.
inline const QString EntryFind = QStringLiteral(
    "SELECT ID FROM Zhang WHERE (ZBID = ? OR ZBID LIKE ?) AND ID = ? AND USR = ? AND TM = ? AND ITEM = ? AND "
    "SL = ? AND BZ = ?");
// ("%" + ledger + "%", then the first and the last id of each of n ranges)
// -> ID of the live or marked rows of the ledger within any of the ranges:
// the probe for the ids of a chunk of imported rows, one statement for all
// of the chunk's prefixes and times.
inline QString EntryIdsTakenIn(qsizetype n)
{
    QString sql = QStringLiteral("SELECT ID FROM Zhang WHERE ZBID LIKE ? AND (");
    for (qsizetype i = 0; i < n; ++i)
        sql += i ? QStringLiteral(" OR (ID >= ? AND ID <= ?)") : QStringLiteral("(ID >= ? AND ID <= ?)");
    return sql + QStringLiteral(")");
}
// n rows, each as (ledger, "%#" + ledger + "#%", id, operator, TM, item,
// quantity, remark) -> ID of those stored, live or removed since: whether
// an import whose commit went unanswered was stored (its first and last
// rows tell: it is stored whole or not at all).
inline QString EntriesFind(qsizetype n)
{
    QString sql = QStringLiteral("SELECT ID FROM Zhang WHERE ");
    for (qsizetype i = 0; i < n; ++i) {
        if (i)
            sql += QStringLiteral(" OR ");
        sql += QStringLiteral(
            "((ZBID = ? OR ZBID LIKE ?) AND ID = ? AND USR = ? AND TM = ? AND ITEM = ? AND SL = ? AND BZ = "
            "?)");
    }
    return sql;
}
// (marker, ledger, id)
inline const QString EntryMark = QStringLiteral("UPDATE Zhang SET ZBID = ? WHERE ZBID = ? AND ID = ?");
// (marker, ledger, ids as one PostgreSQL array in its text form): the marks
// of a whole removal in one statement, whatever the number of ids.
inline const QString EntryMarkAny =
    QStringLiteral("UPDATE Zhang SET ZBID = ? WHERE ZBID = ? AND ID = ANY(?)");
// (marker, ledger, then n ids): a chunk of a removal on the other backends.
// "?, ?, ..." for n values.
inline QString PlaceholderList(qsizetype n)
{
    QString marks;
    marks.reserve(3 * n);
    for (qsizetype i = 0; i < n; ++i)
        marks += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    return marks;
}
inline QString EntryMarkIn(qsizetype n)
{
    return QStringLiteral("UPDATE Zhang SET ZBID = ? WHERE ZBID = ? AND ID IN (") + PlaceholderList(n) +
           QStringLiteral(")");
}
// (marker, ids as one PostgreSQL array) -> how many of those entries carry
// the marker: whether a removal whose answer never came was applied.
inline const QString EntryMarkedAny =
    QStringLiteral("SELECT COUNT(*) FROM Zhang WHERE ZBID = ? AND ID = ANY(?)");
// (marker, then n ids): the same for a chunk on the other backends.
inline QString EntryMarkedIn(qsizetype n)
{
    return QStringLiteral("SELECT COUNT(*) FROM Zhang WHERE ZBID = ? AND ID IN (") + PlaceholderList(n) +
           QStringLiteral(")");
}
// (first id, last id, "%" + ledger + "%", ledger, id) -> ID, K: the probe of
// EntryIdsTaken (K = 0), and the id of the live entry that a correction
// replaces (K = 1) when it is still there: one statement before the write.
inline const QString EntryIdsTakenAndLive = QStringLiteral(
    "SELECT ID, 0 AS K FROM Zhang WHERE ID >= ? AND ID <= ? AND ZBID LIKE ? "
    "UNION ALL SELECT ID, 1 AS K FROM Zhang WHERE ZBID = ? AND ID = ?");
// PostgreSQL: (marker, ledger, old id, then the new row as for EntryInsert).
// A correction in one statement, atomic by itself: the new row is inserted
// only when the old one was found live and marked (0 rows when it was not).
inline const QString EntryCorrect = QStringLiteral(
    "WITH m AS (UPDATE Zhang SET ZBID = ? WHERE ZBID = ? AND ID = ? RETURNING 1) "
    "INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) SELECT ?, ?, ?, ?, ?, ?, ? FROM m");

// ---- journal -------------------------------------------------------------------
// The journal rows: (ledger, from, to), then the values of the conditions
// appended in this order: item, remark, operator; then one order.
inline const QString JournalRows =
    QStringLiteral("SELECT ID, USR, TM, ITEM, SL, BZ FROM Zhang WHERE ZBID = ? AND TM >= ? AND TM <= ?");
inline const QString JournalItemEquals = QStringLiteral(" AND ITEM = ?");
inline const QString JournalItemLike = QStringLiteral(" AND ITEM LIKE ?");
inline const QString JournalIncreases = QStringLiteral(" AND SL >= 0");
inline const QString JournalDecreases = QStringLiteral(" AND SL < 0");
inline const QString JournalRemarkLike = QStringLiteral(" AND BZ LIKE ?");
inline const QString JournalOperator = QStringLiteral(" AND USR = ?");
inline const QString JournalByItem = QStringLiteral(" ORDER BY ITEM, TM, ID");
inline const QString JournalByTime = QStringLiteral(" ORDER BY TM, ID");
inline const QString JournalByValue = QStringLiteral(" ORDER BY SL DESC, ITEM, TM");
// Opening sums per item before the period: (ledger, from), then the item
// condition of the journal rows, then JournalOpeningGroup.
inline const QString JournalOpening =
    QStringLiteral("SELECT ITEM, SUM(SL) FROM Zhang WHERE ZBID = ? AND TM < ?");
inline const QString JournalOpeningGroup = QStringLiteral(" GROUP BY ITEM");

// ---- reports -----------------------------------------------------------------
// Summary: opening (before start), increase (SL >= 0) and decrease (SL < 0)
// within [start, end] of every item, in one pass over the ledger's rows.
// (start, start, end, start, end, ledger) -> ITEM, opening, increase, decrease;
// ...OfItem adds (item).
inline const QString SummarySumsHead = QStringLiteral(
    "SELECT ITEM, SUM(CASE WHEN TM < ? THEN SL END), "
    "SUM(CASE WHEN TM >= ? AND TM <= ? AND SL >= 0 THEN SL END), "
    "SUM(CASE WHEN TM >= ? AND TM <= ? AND SL < 0 THEN SL END) "
    "FROM Zhang WHERE ZBID = ?");
inline const QString SummarySums = SummarySumsHead + QStringLiteral(" GROUP BY ITEM");
inline const QString SummarySumsOfItem = SummarySumsHead + QStringLiteral(" AND ITEM = ? GROUP BY ITEM");
// Balance list: (ledger) -> ITEM, SUM(SL) by item; ...OfItem adds (item),
// ...Like adds ("%" + text + "%").
inline const QString BalanceListHead = QStringLiteral("SELECT ITEM, SUM(SL) FROM Zhang WHERE ZBID = ?");
inline const QString BalanceListTail = QStringLiteral(" GROUP BY ITEM ORDER BY ITEM");
inline const QString BalanceList = BalanceListHead + BalanceListTail;
inline const QString BalanceListOfItem = BalanceListHead + QStringLiteral(" AND ITEM = ?") + BalanceListTail;
inline const QString BalanceListLike = BalanceListHead + QStringLiteral(" AND ITEM LIKE ?") + BalanceListTail;
// Balance chart: (from, ledger, item, to) -> day (yyyy-mm-dd; "" for the rows
// before from), the sum of the increases and the sum of the decreases of that
// day, for the item's rows up to to, in day order: one statement per chart.
inline const QString ItemDaySums = QStringLiteral(
    "SELECT D, SUM(CASE WHEN SL >= 0 THEN SL ELSE 0 END), SUM(CASE WHEN SL < 0 THEN SL ELSE 0 END) FROM "
    "(SELECT CASE WHEN TM < ? THEN '' ELSE SUBSTRING(TM, 1, 10) END AS D, SL FROM Zhang "
    "WHERE ZBID = ? AND ITEM = ? AND TM <= ?) T GROUP BY D ORDER BY D");
// (ledger, item) -> the item's latest TM
inline const QString ItemLatestTime = QStringLiteral("SELECT MAX(TM) FROM Zhang WHERE ZBID = ? AND ITEM = ?");

// ---- audit trail: removed entries ------------------------------------------------
// A removed row's ZBID is a marker: operator or replacement id, "#", ledger,
// "#", the 16-character stamp yyyy-mm-dd HH:MM. The ledger is matched as the
// computed text "#" + ledger + "#" right in front of the stamp, never as a
// pattern, so "_" and "%" in a ledger id stand only for themselves; an operator
// name holding "#" does not move it. The functions differ between backends;
// the stamp expression and the test for a marker are those of the index in
// sql/ (a database without that index reads the same rows, more slowly).
// PostgreSQL keeps the marker's ledger and stamp in stored columns (MarkZb,
// MarkStamp) and is asked by plain comparisons of them: under a row-level
// policy only those reach an index ahead of the policy's own test.
struct AuditStatements {
    // marked: ZBID, USR, TM, ID, ITEM, SL, BZ of the ledger's removed rows
    // stamped in the period, with the values of markedParams.
    QString marked;
    // The same with (item) after those values.
    QString markedOfItem;
    // The live or removed rows of the ledger with given ids: the values of
    // rowsByIdParams, then the ids; ends in "ID IN (" for the placeholders and ")".
    QString rowsByIdHead;
    // Whether the statements compare MarkZb and MarkStamp rather than the marker's text.
    bool storedColumns = false;

    // tag = "#" + ledger + "#".
    QVariantList markedParams(const QString &ledger, const QString &from, const QString &to) const
    {
        if (storedColumns)
            return {ledger, from, to};
        const QString tag = QLatin1Char('#') + ledger + QLatin1Char('#');
        return {from, to, tag, tag, tag, tag};
    }
    QVariantList rowsByIdParams(const QString &ledger) const
    {
        if (storedColumns)
            return {ledger, ledger};
        const QString tag = QLatin1Char('#') + ledger + QLatin1Char('#');
        return {ledger, tag, tag, tag, tag};
    }
};
inline AuditStatements MakeAuditStatements(const QString &isMarked, const QString &stamp, const QString &len,
                                           const QString &substr)
{
    const QString cols = QStringLiteral("SELECT ZBID, USR, TM, ID, ITEM, SL, BZ FROM Zhang WHERE ");
    const QString ofLedger =
        QStringLiteral("%1(ZBID) > %1(?) + 15 AND %2(ZBID, %1(ZBID) - %1(?) - 15, %1(?)) = ?")
            .arg(len, substr);
    AuditStatements a;
    a.marked = cols + isMarked + QStringLiteral(" AND ") + stamp + QStringLiteral(" >= ? AND ") + stamp +
               QStringLiteral(" <= ? AND ") + ofLedger;
    a.markedOfItem = a.marked + QStringLiteral(" AND ITEM = ?");
    a.rowsByIdHead = cols + QStringLiteral("(ZBID = ? OR (") + ofLedger + QStringLiteral(")) AND ID IN (");
    return a;
}
// The statements on MarkZb and MarkStamp (sql/postgresql.sql).
inline AuditStatements MakeStoredColumnAuditStatements()
{
    const QString cols = QStringLiteral("SELECT ZBID, USR, TM, ID, ITEM, SL, BZ FROM Zhang WHERE ");
    AuditStatements a;
    a.marked = cols + QStringLiteral("MarkZb = ? AND MarkStamp >= ? AND MarkStamp <= ?");
    a.markedOfItem = a.marked + QStringLiteral(" AND ITEM = ?");
    a.rowsByIdHead = cols + QStringLiteral("(ZBID = ? OR MarkZb = ?) AND ID IN (");
    a.storedColumns = true;
    return a;
}
// dialect: "sqlite", "postgresql" or "sqlserver".
inline const AuditStatements &AuditSql(const QString &dialect)
{
    static const AuditStatements sqlite =
        MakeAuditStatements(QStringLiteral("instr(ZBID, '#') > 0"), QStringLiteral("substr(ZBID, -16)"),
                            QStringLiteral("length"), QStringLiteral("substr"));
    static const AuditStatements postgresql = MakeStoredColumnAuditStatements();
    static const AuditStatements sqlserver =
        MakeAuditStatements(QStringLiteral("CHARINDEX('#', ZBID) > 0"), QStringLiteral("RIGHT(ZBID, 16)"),
                            QStringLiteral("LEN"), QStringLiteral("SUBSTRING"));
    if (dialect == QLatin1String("sqlite"))
        return sqlite;
    if (dialect == QLatin1String("postgresql"))
        return postgresql;
    return sqlserver;
}
// The statements on the marker's text, for every dialect: what a PostgreSQL
// schema made before MarkZb and MarkStamp is asked instead.
inline const AuditStatements &MarkerTextAuditSql(const QString &dialect)
{
    static const AuditStatements postgresql =
        MakeAuditStatements(QStringLiteral("strpos(ZBID, '#') > 0"), QStringLiteral("right(ZBID, 16)"),
                            QStringLiteral("length"), QStringLiteral("substr"));
    if (dialect == QLatin1String("postgresql"))
        return postgresql;
    return AuditSql(dialect);
}

}  // namespace Sql
