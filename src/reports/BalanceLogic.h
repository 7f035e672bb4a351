#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

// The quantity filter of the balance list.
enum class BalanceCompare { Greater, Less, Equal };
// Whether a balance q passes; without a threshold every balance passes.
// Both are compared as NumStr shows them (eight decimals).
bool BalanceKept(double q, BalanceCompare cmp, std::optional<double> threshold);

// The balance statement for the chooser text (outer blanks removed, no
// CleanTxt): no item condition for "" or the all-items entry, otherwise ITEM =
// text or ITEM LIKE "%" + text + "%".
struct BoundStatement {
    QString sql;
    QVariantList params;
};
BoundStatement BalanceStatement(const QString &ledger, const QString &chooserText,
                                const QString &allItemsEntry, bool contains);

// Where the journal's period start goes so that an item's latest entry is
// inside it. years: the texts of the journal's start-year list; the current
// selections are yearIndex and monthIndex (month "01" at 0). A field that stays
// as it is has -1.
struct StartMove {
    int yearIndex = -1;
    int monthIndex = -1;
    int dayIndex = -1;
};
StartMove MoveStartBack(int latestYear, int latestMonth, const QStringList &years, int yearIndex,
                        int monthIndex);
// The same as a moment: the period start `from` moved back so that the entry
// at latestTime lies inside the period (years: those the journal offers);
// `from` itself when it already does.
QString StartBefore(const QString &latestTime, const QString &from, const QStringList &years);
