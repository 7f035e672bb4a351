#include "reports/BalanceLogic.h"

#include "core/Sql.h"

double LeadingNumber(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    const qsizetype begin = i;
    auto digits = [&] {
        const qsizetype from = i;
        while (i < n && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'))
            ++i;
        return i - from;
    };
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    qsizetype mantissa = digits();
    if (i < n && text.at(i) == QLatin1Char('.')) {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0)
        return 0;
    qsizetype end = i;
    // an exponent counts only when digits follow it
    if (i < n && (text.at(i) == QLatin1Char('e') || text.at(i) == QLatin1Char('E'))) {
        ++i;
        if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
            ++i;
        if (digits() > 0)
            end = i;
    }
    bool ok = false;
    const double v = text.mid(begin, end - begin).toDouble(&ok);
    return ok ? v : 0;
}

bool BalanceKept(double q, BalanceCompare cmp, std::optional<double> threshold)
{
    if (!threshold)
        return true;
    switch (cmp) {
        case BalanceCompare::Greater:
            return q > *threshold;
        case BalanceCompare::Less:
            return q < *threshold;
        case BalanceCompare::Equal:
            return q == *threshold;
    }
    return true;
}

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
