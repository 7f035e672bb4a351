/*
 * Works out which items a summary counts, reads their amounts and tells which ones the hide option
 * leaves out. ChooseSummaryItems gives the names, SummarySums::read fetches the sums in one
 * statement, and of() then looks them up by name. A name the server did not return yields four
 * zeros, which SummaryItemHidden treats as hidden.
 */
#include "reports/SummaryLogic.h"

#include "core/AppState.h"
#include "core/Gateway.h"
#include "core/Pattern.h"
#include "core/Sql.h"
#include "core/TextUtil.h"

SummaryChoice ChooseSummaryItems(const QStringList &names, const QString &cleanedText,
                                 const QString &allItemsEntry, bool contains)
{
    SummaryChoice c;
    if (cleanedText.isEmpty() || cleanedText == allItemsEntry) {
        c.items = names;
        return c;
    }
    const QString upper = cleanedText.toUpper();
    // "ab" becomes the pattern *AB*, which matches "xAbc" because both sides are in upper case.
    if (contains) {
        const QString pattern = QLatin1Char('*') + upper + QLatin1Char('*');
        for (const QString &n : names) {
            if (LikeMatch(n.toUpper(), pattern))
                c.items.append(n);
        }
        if (c.items.isEmpty())
            c.outcome = SummaryChoice::Outcome::NoContains;
        return c;
    }
    // The first equal name ends the search, so this mode gives at most one item.
    for (const QString &n : names) {
        if (n.toUpper() == upper) {
            c.items.append(n);
            return c;
        }
    }
    c.outcome = SummaryChoice::Outcome::NoEqual;
    return c;
}

QString NoContainsMessage(const QString &typed, const QString &itemWord)
{
    return QStringLiteral("账本中不存在字符包含“") + typed + QStringLiteral("”的") + itemWord;
}

QString NoEqualMessage(const QString &typed, const QString &itemWord)
{
    return QStringLiteral("账本中不存在“") + typed + QStringLiteral("”这个") + itemWord;
}

static bool ShowsZero(double x)
{
    return ShownValue(x) == 0;
}

bool SummaryItemHidden(const SummaryAmounts &a)
{
    return ShowsZero(a.opening) && ShowsZero(a.increase) && ShowsZero(a.decrease) && ShowsZero(a.closing());
}

QString SummarySums::key(const QString &item) const
{
    // Before the first read there is no dialect, and the name is used unchanged.
    return dialect_ ? dialect_->textKey(item) : item;
}

bool SummarySums::read(const LedgerContext &ledger, const Period &period, const QString &onlyItem,
                       int *statements)
{
    const QString &start = period.from;
    const QString &end = period.to;
    sums_.clear();
    // A backend whose "=" ignores letter case (or width, or trailing blanks)
    // groups ABC with abc, and the group may come back in either spelling.
    dialect_ = &CurrentDialect();
    // Bound by position: the order must be that of the placeholders in the statement, with the
    // single item last.
    QVariantList params{start, start, end, start, end, ledger.ledgerId};
    if (!onlyItem.isEmpty())
        params.append(onlyItem);
    const DbResult read = RunQuery(onlyItem.isEmpty() ? Sql::SummarySums : Sql::SummarySumsOfItem, params);
    if (statements)
        ++*statements;
    for (qsizetype r = 0; r < read.count(); ++r) {
        // With an opening of 10, an increase of 3 and a stored decrease of -5, decrease becomes 5
        // and closing() gives 8.
        SummaryAmounts s;
        s.opening = NumericValue(read.value(r, 1));
        s.increase = NumericValue(read.value(r, 2));
        // 0 - x keeps an empty decrease at +0 (never shown as "-0")
        s.decrease = 0.0 - NumericValue(read.value(r, 3));
        sums_.insert(key(read.value(r, 0)), s);
    }
    return read.ok();
}

SummaryAmounts SummarySums::of(const QString &item) const
{
    return sums_.value(key(item));
}
