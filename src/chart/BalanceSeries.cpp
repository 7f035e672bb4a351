/*
 * Turns rows of per-day sums into a sorted series with a settled span, and reads balances and
 * period totals back out of it. SeriesFromRows does the sorting; balanceAt and Bucketed walk the
 * days from the front and give wrong sums if that order is lost. BucketFor picks a period from the
 * span's length, and Bucketed steps through the span with BucketStart and NextBucket.
 */
#include "chart/BalanceSeries.h"

#include <algorithm>

#include "core/TextUtil.h"

double BalanceSeries::balanceAt(const QDate &d) const
{
    double b = opening;
    for (const DaySums &s : days) {
        if (s.day > d)
            break;
        b += s.increase - s.decrease;
    }
    return b;
}

BalanceSeries SeriesFromRows(const QList<QStringList> &rows, const QDate &from, const QDate &to)
{
    BalanceSeries s;
    for (const QStringList &row : rows) {
        const QString day = row.value(0);
        const double inc = NumericValue(row.value(1));
        // Decreases arrive with a minus sign and are turned into a magnitude: "-30" becomes 30, so
        // inc - dec is the day's net change.
        const double dec = -NumericValue(row.value(2));
        if (day.isEmpty()) {
            s.opening += inc - dec;
            continue;
        }
        const QDate d = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
        if (!d.isValid())
            continue;
        s.days.append({d, inc, dec});
    }
    std::sort(s.days.begin(), s.days.end(), [](const DaySums &a, const DaySums &b) { return a.day < b.day; });
    s.first = from.isValid() ? from : (s.days.isEmpty() ? QDate() : s.days.first().day);
    s.last = to;
    // An entry dated after `to` stretches the span, otherwise Bucketed would end before reaching
    // it.
    if (!s.days.isEmpty() && (!s.last.isValid() || s.days.last().day > s.last))
        s.last = s.days.last().day;
    // Keeps last from falling before first; a reversed period shrinks to the single day first.
    if (s.first.isValid() && (!s.last.isValid() || s.last < s.first))
        s.last = s.first;
    return s;
}

ChartBucket BucketFor(const QDate &first, const QDate &last)
{
    // Both end days count: daysTo 61 gives 62, still Day, and 62 gives 63, already Week.
    const qint64 span = first.daysTo(last) + 1;
    if (span <= 62)
        return ChartBucket::Day;
    if (span <= 400)
        return ChartBucket::Week;
    return ChartBucket::Month;
}

QDate BucketStart(const QDate &d, ChartBucket b)
{
    switch (b) {
        case ChartBucket::Day:
            return d;
        case ChartBucket::Week:
            // dayOfWeek runs from 1 (Monday) to 7 (Sunday), so Wednesday goes back 2 days and
            // Sunday 6.
            return d.addDays(1 - d.dayOfWeek());
        case ChartBucket::Month:
            return QDate(d.year(), d.month(), 1);
    }
    return d;
}

QDate NextBucket(const QDate &start, ChartBucket b)
{
    switch (b) {
        case ChartBucket::Day:
            return start.addDays(1);
        case ChartBucket::Week:
            return start.addDays(7);
        case ChartBucket::Month:
            return start.addMonths(1);
    }
    return start.addDays(1);
}

QList<BucketSums> Bucketed(const BalanceSeries &s, ChartBucket b)
{
    QList<BucketSums> out;
    if (s.isEmpty())
        return out;
    qsizetype k = 0;
    // The first bucket may begin before s.first, as a week or month is taken whole. k carries on
    // from bucket to bucket, so a day is added once.
    for (QDate start = BucketStart(s.first, b); start <= s.last; start = NextBucket(start, b)) {
        BucketSums sums{start, NextBucket(start, b).addDays(-1), 0, 0};
        while (k < s.days.size() && s.days.at(k).day <= sums.end) {
            sums.increase += s.days.at(k).increase;
            sums.decrease += s.days.at(k).decrease;
            ++k;
        }
        out.append(sums);
    }
    return out;
}
