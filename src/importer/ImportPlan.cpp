/*
 * Decides what a table of texts means as ledger entries. GuessColumns proposes a role for the
 * columns, the caller may change that choice, and PlanImport then turns the rows into entries or
 * refusals, reading cells through ImportTime and ImportQuantity. The plan also notes whether
 * amounts go up or down, and ImportRightRefusal compares that with the operator's rights. Nothing
 * is stored here, and the same input gives the same plan, so it can be made again after each
 * change of the settings.
 */
#include "importer/ImportPlan.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <cmath>

#include "core/AppState.h"
#include "core/EntryRules.h"
#include "core/TextUtil.h"

namespace {

// The widths of Zhang's text columns on the servers.
constexpr int ItemChars = 100;
constexpr int RemarkChars = 1000;

// A heading as compared: no blanks, no closing colon, lower case.
QString HeadingKey(const QString &text)
{
    // Blanks go before the colons, so that "数量 ：" also ends up as "数量". 0x3000 is the ideographic
    // space and 0xFF1A the full-width colon.
    QString k = CleanTxt(text).toLower();
    k.remove(QLatin1Char(' '));
    k.remove(QChar(0x3000));
    while (k.endsWith(QLatin1Char(':')) || k.endsWith(QChar(0xFF1A)))
        k.chop(1);
    return k;
}

bool IsBlankRow(const QStringList &row)
{
    for (const QString &c : row)
        if (!c.trimmed().isEmpty())
            return false;
    return true;
}

// Rows differ in length and -1 means no column; both cases read as an empty cell, so callers need
// no range check.
QString Cell(const QStringList &row, int column)
{
    return column >= 0 && column < row.size() ? row.at(column) : QString();
}

}  // namespace

ImportColumns GuessColumns(const ImportTable &table, const QString &itemWord, const QString &qtyWord)
{
    ImportColumns c;
    if (table.rows.isEmpty())
        return c;
    const QStringList &first = table.rows.first();
    const QStringList times{QStringLiteral("时间"),     QStringLiteral("日期"), QStringLiteral("日期时间"),
                            QStringLiteral("记账时间"), QStringLiteral("time"), QStringLiteral("date")};
    const QStringList items{HeadingKey(itemWord),   QStringLiteral("物品"), QStringLiteral("名称"),
                            QStringLiteral("品名"), QStringLiteral("商品"), QStringLiteral("货品"),
                            QStringLiteral("item"), QStringLiteral("name")};
    const QStringList quantities{HeadingKey(qtyWord),       HeadingKey(qtyWord + QStringLiteral("增减")),
                                 QStringLiteral("数量"),    QStringLiteral("增减"),
                                 QStringLiteral("数目"),    QStringLiteral("qty"),
                                 QStringLiteral("quantity")};
    const QStringList remarks{QStringLiteral("备注"),   QStringLiteral("说明"), QStringLiteral("摘要"),
                              QStringLiteral("remark"), QStringLiteral("note"), QStringLiteral("memo")};
    // These two stay apart until the whole row is read, because 增加 may stand to the right of the
    // quantity word. With 日期, 数量, 增加, 减少 the result is quantity 2 and decrease 3, and column 1 is
    // left unused.
    int increase = -1;
    int quantity = -1;
    for (int i = 0; i < first.size(); ++i) {
        const QString k = HeadingKey(first.at(i));
        // An empty key must not be compared: it would match a list whose ledger word is itself
        // empty.
        if (k.isEmpty())
            continue;
        // The first column that fits a role keeps it; a second 日期 column falls through the chain
        // and is ignored.
        if (c.time < 0 && times.contains(k))
            c.time = i;
        else if (c.item < 0 && items.contains(k))
            c.item = i;
        else if (increase < 0 && k == QStringLiteral("增加"))
            increase = i;
        else if (c.decrease < 0 && k == QStringLiteral("减少"))
            c.decrease = i;
        else if (quantity < 0 && quantities.contains(k))
            quantity = i;
        else if (c.remark < 0 && remarks.contains(k))
            c.remark = i;
    }
    // Beside 增加 and 减少 the quantity word heads the running balance.
    if (increase >= 0 || c.decrease >= 0)
        c.quantity = increase;
    else
        c.quantity = quantity;
    // One recognised name is enough to make the row a heading; roles without a name then stay at
    // -1 and are not filled in by position.
    c.header = c.time >= 0 || c.item >= 0 || c.quantity >= 0 || c.decrease >= 0 || c.remark >= 0;
    if (c.header)
        return c;
    c = ImportColumns{};
    c.header = false;
    int widest = 0;
    // The first row may be shorter than the others, so the width is the largest among the first 20
    // rows.
    for (const QStringList &r : table.rows.mid(0, 20))
        widest = qMax(widest, int(r.size()));
    if (widest >= 4) {
        c.time = 0;
        c.item = 1;
        c.quantity = 2;
        c.remark = 3;
    } else {
        c.item = 0;
        c.quantity = widest >= 2 ? 1 : -1;
        c.remark = widest >= 3 ? 2 : -1;
    }
    return c;
}

QString ImportTime(const QString &text)
{
    // The day sign may be followed directly by the hour, as in 2027年1月4日9:05: the optional 日 is
    // then given back and matched by the group before the hour. The anchors refuse text with
    // anything else around the date.
    static const QRegularExpression form(
        QStringLiteral("^(\\d{4})\\s*[-/.年]\\s*(\\d{1,2})\\s*[-/.月]\\s*(\\d{1,2})\\s*日?"
                       "(?:(?:\\s+|T|\\s*日\\s*)(\\d{1,2})\\s*[:：时]\\s*(\\d{1,2})(?:\\s*[:：分]\\s*(\\d{1,"
                       "2})(?:\\.\\d+)?\\s*秒?)?)?$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // The pattern checks digits alone, so 2027-2-30 gets this far and is refused as no real day.
    if (!d.isValid() || d.year() < ImportFirstYear || d.year() > ImportLastYear)
        return {};
    // A date without a time becomes midnight: 2027/1/4 gives "2027-01-04 00:00".
    QTime t(0, 0);
    if (m.capturedLength(4) > 0) {
        t = QTime(m.captured(4).toInt(), m.captured(5).toInt(),
                  m.capturedLength(6) ? m.captured(6).toInt() : 0);
        // Seconds are checked although the result drops them, so 9:05:61 is refused, and so is
        // 24:00.
        if (!t.isValid())
            return {};
    }
    return d.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + t.toString(QStringLiteral("hh:mm"));
}

std::optional<double> ImportQuantity(const QString &text)
{
    QString t = text.trimmed();
    t.remove(QChar(0x00A0));
    static const QRegularExpression plain(
        QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d{1,3})?$"));
    static const QRegularExpression grouped(QStringLiteral("^[+-]?\\d{1,3}(,\\d{3})+(\\.\\d*)?$"));
    // Commas are removed only when they group by three: "1,234.5" gives 1234.5, while "12,34" and
    // "1,5" fit neither pattern and are refused instead of being misread.
    if (grouped.match(t).hasMatch())
        t.remove(QLatin1Char(','));
    else if (!plain.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    // The C locale keeps the point as decimal sign whatever the system's settings are.
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    // Turns -0 into plain 0, so no sign is shown for it.
    return v == 0 ? 0.0 : v;
}

// The checks run in the order item, quantity, remark, time, and the first that fails ends the row,
// so a line has at most one refusal. Blank rows are passed over and appear in neither list.
ImportPlan PlanImport(const ImportTable &table, const ImportColumns &columns, const ImportSettings &settings)
{
    ImportPlan plan;
    const QString allItems = QStringLiteral("全部") + settings.itemWord;
    const QString defaultRemark =
        EntryRules::CollapseHyphens(CleanTxt(QStringLiteral("导入") + settings.fileName));
    for (qsizetype i = columns.header ? 1 : 0; i < table.rows.size(); ++i) {
        const QStringList &row = table.rows.at(i);
        // Line numbers come from the reader, since quoted breaks make them differ from the index;
        // a row without one gets its position from 1.
        const int line = i < table.lines.size() ? table.lines.at(i) : int(i + 1);
        if (IsBlankRow(row))
            continue;
        const auto refuse = [&](const QString &why) { plan.refused << ImportRefusal{line, why}; };

        EntryRow e;
        e.ledger = settings.ledger;
        e.user = settings.user;
        // Cleaned before the checks, so that emptiness and length are judged on the text the entry
        // will hold.
        e.item = EntryRules::CollapseHyphens(CleanTxt(Cell(row, columns.item)));
        if (e.item.isEmpty()) {
            refuse(settings.itemWord + QStringLiteral("为空"));
            continue;
        }
        if (e.item.contains(allItems)) {
            refuse(settings.itemWord + QStringLiteral("中不能包含“") + allItems +
                   QStringLiteral("”这样的词"));
            continue;
        }
        // size() counts UTF-16 units, so a character outside the basic plane counts as two.
        if (e.item.size() > ItemChars) {
            refuse(settings.itemWord + QStringLiteral("超过 %1 个字符").arg(ItemChars));
            continue;
        }
        if (columns.quantity >= 0 || columns.decrease >= 0) {
            const QString up = Cell(row, columns.quantity).trimmed();
            const QString down = Cell(row, columns.decrease).trimmed();
            // One empty cell of the pair counts as zero: an empty increase beside a decrease of 3
            // gives -3. Two empty cells are refused below, as is a row too short to reach either
            // column.
            const auto plus = up.isEmpty() ? std::optional<double>(0) : ImportQuantity(up);
            const auto minus = down.isEmpty() ? std::optional<double>(0) : ImportQuantity(down);
            if (up.isEmpty() && down.isEmpty()) {
                refuse(QStringLiteral("数量为空"));
                continue;
            }
            if (!plus || !minus) {
                refuse(QStringLiteral("数量不是数字：") + ShownLimit(!plus ? up : down));
                continue;
            }
            e.amount = *plus - *minus;
        }
        if (columns.remark >= 0)
            e.remark = EntryRules::CollapseHyphens(CleanTxt(Cell(row, columns.remark)));
        else
            e.remark = defaultRemark;
        if (e.remark.size() > RemarkChars) {
            refuse(QStringLiteral("备注超过 %1 个字符").arg(RemarkChars));
            continue;
        }
        if (columns.time >= 0) {
            const QString cell = Cell(row, columns.time);
            e.tm = ImportTime(cell);
            if (e.tm.isEmpty()) {
                refuse(QStringLiteral("时间不是 %1 年至 %2 年间的日期：")
                           .arg(ImportFirstYear)
                           .arg(ImportLastYear) +
                       ShownLimit(cell.trimmed()));
                continue;
            }
        } else {
            // May be "" when the caller's time did not parse. The row is accepted all the same,
            // and the caller has to check the time before storing.
            e.tm = settings.fixedTime;
        }
        // Taken from accepted rows alone, so a refused line asks for no right. An amount of 0 sets
        // neither flag.
        plan.increases = plan.increases || e.amount > 0;
        plan.decreases = plan.decreases || e.amount < 0;
        plan.rows << e;
        plan.rowLines << line;
    }
    return plan;
}

// Collects the missing rights before answering, so the operator reads them in one message.
QString ImportRightRefusal(const ImportPlan &plan, const QString &permissions)
{
    QStringList missing;
    if (plan.increases && !HasRight(permissions, 2))
        missing << RightCaption(2);
    if (plan.decreases && !HasRight(permissions, 3))
        missing << RightCaption(3);
    // Asked for whatever the plan holds, even when it has no rows.
    if (!HasRight(permissions, 10))
        missing << RightCaption(10);
    if (missing.isEmpty())
        return {};
    return QStringLiteral("对不起，您无此权限！") + QChar(13) + QStringLiteral("导入这些账目需要：") +
           missing.join(QStringLiteral("、"));
}
