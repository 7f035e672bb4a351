/*
 * Turns the journal's filter into two parallel SQL statements, one for the listed rows and one for
 * each item's sum before the period, and decides whether a running balance can be shown. The
 * fetched rows then pass through a typed Entries object, which ComposeLines reads back as text
 * lines with an id beside each. Apart from this it does the arithmetic of entry ids and of the
 * quick periods. Nothing is kept between calls except the sums an OpeningSums object has loaded.
 */
#include "journal/JournalLogic.h"

#include <QDate>
#include <optional>

#include "core/AppState.h"
#include "core/Gateway.h"
#include "core/Sql.h"
#include "core/TextUtil.h"
#include "grid/Grid.h"
#include "journal/JournalEntries.h"

namespace Journal {

namespace {
QString Percent(const QString &t)
{
    return QLatin1Char('%') + t + QLatin1Char('%');
}
}  // namespace

Forms BackendForms()
{
    const Dialect &d = CurrentDialect();
    Forms forms;
    // PostgreSQL finds the sums of a period with few rows before it through
    // the time index at once; the walk costs it a few ms per thousand items.
    forms.openingByItem = d.name == QLatin1String("sqlite");
    // The walk relies on an index that an SQLite file may lack, so its flag is required too. When
    // this stays off, BuildQuery uses the plain row statement and appends its item ordering.
    forms.rowsByItemWalk = d.name == QLatin1String("sqlite") && App().Db.backend == QLatin1String("sqlite") &&
                           App().DbItemRowsIndex;
    return forms;
}

// Conditions are appended to the SQL text and their values to params in the same step, so the two
// orders must stay matched. Balance mode survives only item order without a direction, remark or
// operator condition, since a running balance needs all of an item's rows in sequence. An item
// condition keeps it, because it goes into both statements.
Query BuildQuery(const Filter &f, const QString &ledgerId, const QString &itemWord, const Forms &forms)
{
    Query q;
    const bool walk = forms.rowsByItemWalk && f.order == 0;
    q.rows.sql = walk ? Sql::JournalRowsByItemWalk : Sql::JournalRows;
    q.rows.params = {ledgerId, f.from, f.to};
    if (forms.openingByItem) {
        q.opening.sql = Sql::JournalOpeningByItem;
        // This form binds the ledger three times before the start of the period, where the plain
        // form binds it once.
        q.opening.params = {ledgerId, ledgerId, ledgerId, f.from};
    } else {
        q.opening.sql = Sql::JournalOpening;
        q.opening.params = {ledgerId, f.from};
    }

    const QString item = CleanTxt(f.itemText);
    // An empty box and the caption made of 全部 and the item word both mean no item condition.
    if (!item.isEmpty() && item != QStringLiteral("全部") + itemWord) {
        const QString &cond = f.itemMatch == 1 ? Sql::JournalItemLike : Sql::JournalItemEquals;
        const QString value = f.itemMatch == 1 ? Percent(item) : item;
        q.rows.sql += cond;
        q.rows.params << value;
        q.opening.sql += cond;
        q.opening.params << value;
    } else if (forms.openingByItem) {
        // NULL satisfies neither an equality nor a LIKE, so this part is added only when no item
        // was asked for. It brings its own ledger and start parameters.
        q.opening.sql += Sql::JournalOpeningNullItem;
        q.opening.params << ledgerId << f.from;
    }
    // This and the conditions below leave the opening statement alone, since its sums are used
    // only in balance mode, which each of them turns off.
    if (f.direction == 1) {
        q.rows.sql += Sql::JournalIncreases;
        q.balanceMode = false;
    } else if (f.direction == 2) {
        q.rows.sql += Sql::JournalDecreases;
        q.balanceMode = false;
    }
    const QString remark = CleanTxt(f.remark);
    if (!remark.isEmpty()) {
        q.rows.sql += Sql::JournalRemarkLike;
        q.rows.params << Percent(remark);
        q.balanceMode = false;
    }
    if (!f.operatorName.isEmpty()) {
        q.rows.sql += Sql::JournalOperator;
        q.rows.params << f.operatorName;
        q.balanceMode = false;
    }
    switch (f.order) {
        case 1:
            q.rows.sql += Sql::JournalByTime;
            q.balanceMode = false;
            break;
        case 2:
            q.rows.sql += Sql::JournalByValue;
            q.balanceMode = false;
            break;
        default:
            // The walk yields this order by itself.
            if (!walk)
                q.rows.sql += Sql::JournalByItem;
            break;
    }
    // The grouping has to follow the item condition appended above.
    if (!forms.openingByItem)
        q.opening.sql += Sql::JournalOpeningGroup;
    return q;
}

QString OpeningSums::key(const QString &item) const
{
    return ServerTextKey(item, caseInsensitive_, widthInsensitive_);
}

// Replaces earlier sums. Rows whose keys coincide are added up: with letter case ignored, "abc" 3
// and "ABC" 4 leave one sum of 7, which of() finds under either spelling.
void OpeningSums::load(const QList<QStringList> &rows)
{
    sums_.clear();
    for (const QStringList &row : rows) {
        if (row.isEmpty())
            continue;
        sums_[key(row.at(0))] += NumericValue(row.value(1));
    }
}

double OpeningSums::of(const QString &item) const
{
    return sums_.value(key(item), 0.0);
}

// Row 0 of the table is skipped, and rowCount is cut to what the table holds. Lines and ids are
// appended in step without being cleared: two entries add six lines, namely separator, entry,
// separator, entry, separator, totals.
void ComposeLines(const QVector<QStringList> &table, int rowCount, bool balanceMode,
                  const std::function<const OpeningSums &()> &openings,
                  const std::function<void(const Caption &caption)> &progress, QStringList &lines,
                  QStringList &ids)
{
    // The table's texts as the typed reader would have left them.
    Entries e(balanceMode);
    for (ColumnKind k : EntryKinds())
        e.rows.columns.emplace_back(k);
    for (int i = 1; i <= rowCount && i < table.size(); ++i) {
        const QStringList &row = table.at(i);
        // The field number is also the column index, so EntryKinds must yield the columns in field
        // order, with a numeric one at FieldSl.
        for (int f = FieldId; f <= FieldBz; ++f) {
            TypedColumn &c = e.rows.columns[size_t(f)];
            if (f == FieldSl) {
                c.appendNumber(NumericValue(row.value(f)));
            } else {
                const QString t = row.value(f);
                c.appendUtf16(reinterpret_cast<const char16_t *>(t.utf16()), t.size());
            }
        }
    }
    e.take(openings, progress);
    const QString separator =
        GridRuleLine(balanceMode ? GridLayout::JournalBalance : GridLayout::Journal, GridRuleKind::Separator);
    auto add = [&](const QString &line, const QString &id) {
        lines.append(line);
        ids.append(id);
    };
    add(separator, QString());
    for (int k = 0; k < e.count(); ++k) {
        add(e.line(k), e.id(k));
        add(separator, QString());
    }
    add(e.totalsLine(), QString());
}

// For 13:05:07 and sequence 3 the number is 47107 * 100 + 3 = 4710703. The last one of a day is
// 8639999, so seven digits are enough.
QString EntryIdCandidate(const QString &prefix, int hour, int minute, int seconds, int sequence)
{
    return EntryId(prefix, ((hour * 60 + minute) * 60 + seconds) * 100 + sequence);
}

// Counts like an odometer: minute 4, second 59, sequence 99 becomes minute 5, second 0, sequence
// 0. The hour stops at 23, so a carry never changes the date.
void AdvanceIdCounters(int &seconds, int &sequence, int &minuteIndex, int &hourIndex)
{
    if (sequence < 99) {
        ++sequence;
        return;
    }
    sequence = 0;
    if (seconds < 59) {
        ++seconds;
        return;
    }
    seconds = 0;
    if (minuteIndex < 59) {
        ++minuteIndex;
        return;
    }
    minuteIndex = 0;
    if (hourIndex < 23)
        ++hourIndex;
}

}  // namespace Journal

namespace Journal {

namespace {
QString DayStart(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00");
}
QString DayEnd(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59");
}
}  // namespace

Period QuickPeriodOf(QuickPeriod kind, const QDate &today)
{
    switch (kind) {
        case QuickPeriod::Today:
            return {DayStart(today), DayEnd(today)};
        case QuickPeriod::ThisWeek:
            // dayOfWeek runs from 1 for Monday to 7 for Sunday, so a Wednesday goes back two days
            // and a Sunday six.
            return {DayStart(today.addDays(1 - today.dayOfWeek())), DayEnd(today)};
        case QuickPeriod::ThisMonth:
            return {DayStart(QDate(today.year(), today.month(), 1)), DayEnd(today)};
        case QuickPeriod::LastMonth: {
            // Going to day 1 before stepping back keeps the month right on a 31st, and January
            // leads to December of the year before.
            const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
            // Day "31" of that month as the day boxes clamp it.
            const int last = ClampedDayIndex(first.year(), first.month(), 30) + 1;
            // The end is put together as text because the clamped day need not exist in QDate: for
            // February 2100 the day boxes allow the 29th.
            const QString month = first.toString(QStringLiteral("yyyy-MM-"));
            return {DayStart(first), month + QString::number(last).rightJustified(2, QLatin1Char('0')) +
                                         QStringLiteral(" 23:59")};
        }
        case QuickPeriod::ThisYear:
            return {DayStart(QDate(today.year(), 1, 1)), DayEnd(today)};
    }
    return {};
}

Period ReopenedPeriod(const Period &remembered, const QDate &day, const QDate &today)
{
    if (!day.isValid() || !today.isValid())
        return remembered;
    using Q = QuickPeriod;
    // Several kinds can give the same period, and the first match wins. On 1 March both this month
    // and today cover that single day, so reopening on 5 March gives 1 to 5 March.
    for (const Q kind : {Q::ThisMonth, Q::ThisYear, Q::ThisWeek, Q::Today, Q::LastMonth})
        if (QuickPeriodOf(kind, day) == remembered)
            return QuickPeriodOf(kind, today);
    return remembered;
}

QStringList QuickPeriodCaptions()
{
    return {QStringLiteral("今天"), QStringLiteral("本周"), QStringLiteral("本月"), QStringLiteral("上月"),
            QStringLiteral("本年")};
}

}  // namespace Journal
