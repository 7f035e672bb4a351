/*
 * Turns a journal row into statement parameters and checks through ExecSql whether it is stored,
 * which on success replaces App().ResultTable.
 */
#include "core/EntryRow.h"

#include "core/Gateway.h"
#include "core/Sql.h"

QVariantList EntryInsertParams(const EntryRow &row)
{
    return {row.ledger, row.user, row.tm, row.id, row.item, row.amount, row.remark};
}

QString FindEntry(const EntryRow &row)
{
    // A removed row keeps its ledger between the marker's '#'s.
    const QString marked = QStringLiteral("%#") + row.ledger + QStringLiteral("#%");
    const QString n = ExecSql(
        Sql::EntryFind, {row.ledger, marked, row.id, row.user, row.tm, row.item, row.amount, row.remark});
    if (n.isEmpty() || n == QLatin1String("0"))
        return n;
    // ExecSql returns the number of rows read, so several matches, say "2", also become "1".
    return QStringLiteral("1");
}

bool SameEntry(const EntryRow &a, const EntryRow &b)
{
    return a.ledger == b.ledger && a.user == b.user && a.item == b.item && a.amount == b.amount &&
           a.remark == b.remark;
}
