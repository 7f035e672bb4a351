/*
 * Holds the decisions of the balance list apart from its window: which balances pass the quantity
 * filter, which statement reads them, and how far a journal's start moves back to reach an item's
 * latest entry. StartBefore cuts the moments into fields, lets MoveStartBack choose new list
 * positions, and writes back just the fields that changed.
 */
#include "reports/BalanceLogic.h"

#include "core/Sql.h"
#include "core/TextUtil.h"

bool BalanceKept(double q, BalanceCompare cmp, std::optional<double> threshold)
{
    if (!threshold)
        return true;
    // Two sums that show alike are equal: the rule never decides on the dust
    // below the eighth decimal, which differs between servers and runs.
    const double a = ShownValue(q);
    const double b = ShownValue(*threshold);
    switch (cmp) {
        case BalanceCompare::Greater:
            return a > b;
        case BalanceCompare::Less:
            return a < b;
        case BalanceCompare::Equal:
            return a == b;
    }
    return true;
}

// The chooser text travels as a bound parameter and never becomes part of the SQL text.
BoundStatement BalanceStatement(const QString &ledger, const QString &chooserText,
                                const QString &allItemsEntry, bool contains)
{
    if (chooserText.isEmpty() || chooserText == allItemsEntry)
        return {Sql::BalanceList, {ledger}};
    if (contains)
        return {Sql::BalanceListLike, {ledger, QString(QLatin1Char('%') + chooserText + QLatin1Char('%'))}};
    return {Sql::BalanceListOfItem, {ledger, chooserText}};
}

StartMove MoveStartBack(int latestYear, int latestMonth, const QStringList &years, int yearIndex,
                        int monthIndex)
{
    StartMove m;
    const int y = yearIndex >= 0 && yearIndex < years.size() ? years.at(yearIndex).toInt() : 0;
    if (latestYear < y) {
        m.yearIndex = 0;
        // Searches from the current year towards the front of the list; when the entry's year is
        // not offered, index 0 set above stands.
        for (int i = yearIndex; i >= 0; --i) {
            if (years.at(i).toInt() == latestYear) {
                m.yearIndex = i;
                break;
            }
        }
        m.monthIndex = 0;
        m.dayIndex = 0;
    } else if (latestMonth < monthIndex + 1) {
        m.monthIndex = latestMonth - 1;
    }
    return m;
}

// A start of "2024-03-01 00:00" with a latest entry in 2023-11 becomes "2023-01-01 00:00"; with
// one in 2024-02 it becomes "2024-02-01 00:00". Hour and minute are kept.
QString StartBefore(const QString &latestTime, const QString &from, const QStringList &years)
{
    const StartMove m = MoveStartBack(latestTime.mid(0, 4).toInt(), latestTime.mid(5, 2).toInt(), years,
                                      int(years.indexOf(from.mid(0, 4))), from.mid(5, 2).toInt() - 1);
    QString moved = from;
    if (m.yearIndex >= 0)
        moved.replace(0, 4, years.value(m.yearIndex));
    if (m.monthIndex >= 0)
        moved.replace(5, 2, QStringLiteral("%1").arg(m.monthIndex + 1, 2, 10, QLatin1Char('0')));
    if (m.dayIndex >= 0)
        moved.replace(8, 2, QStringLiteral("%1").arg(m.dayIndex + 1, 2, 10, QLatin1Char('0')));
    return moved;
}
