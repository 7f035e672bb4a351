#pragma once

#include <QComboBox>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QVariantList>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "core/Gateway.h"
#include "platform/Form.h"
#include "support/TestEnv.h"

// What the benchmarks share.
namespace Bench {

// The value below which the share q of the values lies (0 when there are none).
inline double Quantile(QList<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at(qMin(v.size() - 1, qsizetype(v.size() * q)));
}

inline double Median(const QList<double> &v)
{
    return Quantile(v, 0.5);
}

// The statement with its values written in, for EXPLAIN (which takes no bound
// values); the values are the benchmark's own constants.
inline QString Inline(QString sql, const QVariantList &values)
{
    for (const QVariant &v : values) {
        const qsizetype at = sql.indexOf(QLatin1Char('?'));
        sql.replace(at, 1,
                    QLatin1Char('\'') + v.toString().replace(QLatin1Char('\''), QStringLiteral("''")) +
                        QLatin1Char('\''));
    }
    return sql;
}

// PostgreSQL's own planning and execution time of a statement, in ms.
inline double ServerMs(const QString &sql)
{
    double ms = 0;
    static const QRegularExpression re(QStringLiteral("(Planning|Execution) Time: ([0-9.]+) ms"));
    for (const QStringList &row : TestDb::Rows(QStringLiteral("EXPLAIN ANALYZE ") + sql)) {
        const QRegularExpressionMatch m = re.match(row.value(0));
        if (m.hasMatch())
            ms += m.captured(2).toDouble();
    }
    return ms;
}

// The state after opening the benchmark ledger and logging in as "管理员" with
// every right, on the given server date.
using TestEnv::OpenLedger;

// "N entries, M items" of a ledger as the server counts them.
inline QString LedgerSize(const QString &ledger)
{
    return RunQuery(QStringLiteral("SELECT COUNT(*) FROM Zhang WHERE ZBID = ?"), {ledger}).value() +
           QStringLiteral(" entries, ") +
           RunQuery(QStringLiteral("SELECT COUNT(DISTINCT ITEM) FROM Zhang WHERE ZBID = ?"), {ledger})
               .value() +
           QStringLiteral(" items");
}

// Selects the entry `text` of the list `name` of w; the benchmark stops when
// there is none.
inline void Choose(QWidget &w, const QString &name, const QString &text)
{
    QComboBox *c = w.findChild<QComboBox *>(name);
    if (!c || c->findText(text) < 0) {
        std::fprintf(stderr, "no %s entry %s\n", qPrintable(name), qPrintable(text));
        std::exit(2);
    }
    c->setCurrentIndex(c->findText(text));
}

// Both period rows of a window: five lists each, named `from` and `to`.
inline void SetPeriod(QWidget &w, const QString &from, const QString &to, const QString &start,
                      const QString &end)
{
    for (const auto &[group, tm] : {std::pair{from, start}, std::pair{to, end}}) {
        const QStringList parts = {tm.mid(0, 4), tm.mid(5, 2), tm.mid(8, 2), tm.mid(11, 2), tm.mid(14, 2)};
        for (int i = 0; i < 5; ++i)
            Choose(w, ControlName(group, i), parts.at(i));
    }
}

}  // namespace Bench
