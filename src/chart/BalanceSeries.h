#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

// The movements of one item by day, as one grouped statement returns them,
// and what a chart draws from them: the running balance after each day and
// the increases and decreases gathered by day, week or month.
struct DaySums {
    QDate day;
    double increase = 0;
    double decrease = 0;  // a magnitude, >= 0
};

struct BalanceSeries {
    double opening = 0;  // the balance before `first`
    QDate first;         // the span shown, both days included
    QDate last;
    QList<DaySums> days;  // days with entries, ascending, within the span

    bool isEmpty() const { return !first.isValid(); }
    // The balance at the end of day d (the opening before the first day).
    double balanceAt(const QDate &d) const;
};

// Reads the rows of the chart statement (day, increases, decreases; the day
// "" holds the sums before the period). from is the period's first day
// (invalid: the span starts at the item's first entry), to its last.
BalanceSeries SeriesFromRows(const QList<QStringList> &rows, const QDate &from, const QDate &to);

enum class ChartBucket { Day, Week, Month };
// Days up to two months, weeks up to a little over a year, months beyond.
ChartBucket BucketFor(const QDate &first, const QDate &last);
// The first day of the bucket d falls in (weeks start on Monday).
QDate BucketStart(const QDate &d, ChartBucket b);
QDate NextBucket(const QDate &start, ChartBucket b);

struct BucketSums {
    QDate start;
    QDate end;  // last day, included
    double increase = 0;
    double decrease = 0;
};
// Every bucket of the span, also those without entries, in order.
QList<BucketSums> Bucketed(const BalanceSeries &s, ChartBucket b);
