/*
 * Holds the rules of the journal that need no window: building the two statements, composing the
 * lines, making markers and entry ids, and checking the editor's input. BuildQuery() decides
 * whether balances can be shown; ComposeLines() then runs a result table through Entries, which
 * asks for the OpeningSums in balance mode. The id functions form a cycle, in which
 * EntryIdCandidate() formats the counters and AdvanceIdCounters() moves them on. Apart from
 * OpeningSums, which keeps the loaded sums, the functions hold no state between calls.
 */
#include "journal/JournalLogic.h"

#include <optional>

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

// Each condition is appended together with its parameter, because the values are matched to the
// placeholders by position. Conditions on single rows (direction, remark, operator) and the orders
// by time and value switch balance mode off: a running balance needs all rows of an item, one item
// after the other.
Query BuildQuery(const Filter &f, const QString &ledgerId, const QString &itemWord)
{
    Query q;
    q.rows.sql = Sql::JournalRows;
    q.rows.params = {ledgerId, f.from, f.to};
    q.opening.sql = Sql::JournalOpening;
    q.opening.params = {ledgerId, f.from};

    const QString item = CleanTxt(f.itemText);
    // The word for "all" followed by the item word stands for no item filter, like an empty box.
    if (!item.isEmpty() && item != QStringLiteral("全部") + itemWord) {
        // The item condition goes into both statements, so the opening sums cover the same items
        // as the rows. It leaves balance mode on, since it keeps or drops whole items.
        const QString &cond = f.itemMatch == 1 ? Sql::JournalItemLike : Sql::JournalItemEquals;
        const QString value = f.itemMatch == 1 ? Percent(item) : item;
        q.rows.sql += cond;
        q.rows.params << value;
        q.opening.sql += cond;
        q.opening.params << value;
    }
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
            q.rows.sql += Sql::JournalByItem;
            break;
    }
    // The grouping has to follow the last condition, so it is added at the end.
    q.opening.sql += Sql::JournalOpeningGroup;
    return q;
}

// load() and of() both go through this key; a sum stored under one spelling is found under another
// the server treats as equal.
QString OpeningSums::key(const QString &item) const
{
    return ServerTextKey(item, caseInsensitive_, widthInsensitive_);
}

void OpeningSums::load(const QVector<QStringList> &table, int rowCount)
{
    sums_.clear();
    // Row 0 is skipped, and the shorter of rowCount and the table sets the end.
    for (int r = 1; r <= rowCount && r < table.size(); ++r) {
        const QStringList &row = table.at(r);
        if (row.isEmpty())
            continue;
        // Added rather than assigned: when letter case is ignored, rows "abc" with 3 and "ABC"
        // with 4 give 7 for both spellings.
        sums_[key(row.at(0))] += NumericValue(row.value(1));
    }
}

double OpeningSums::of(const QString &item) const
{
    // An item without earlier entries has no row in the opening table and starts from 0.
    return sums_.value(key(item), 0.0);
}

void ComposeLines(const QVector<QStringList> &table, int rowCount, bool balanceMode,
                  const std::function<const OpeningSums &()> &openings,
                  const std::function<void(const Caption &caption)> &progress, QStringList &lines,
                  QStringList &ids)
{
    // The table's texts as the typed reader would have left them.
    Entries e(balanceMode);
    for (ColumnKind k : EntryKinds())
        e.rows.columns.emplace_back(k);
    // Missing fields of a short row become empty texts or, for the quantity, the value of an empty
    // text. A row without an id therefore ends the list in take().
    for (int i = 1; i <= rowCount && i < table.size(); ++i) {
        const QStringList &row = table.at(i);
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
    // Two entries give six lines: separator, entry, separator, entry, separator, totals. Lines
    // that are not entries get an empty id, which keeps both lists the same length.
    add(separator, QString());
    for (int k = 0; k < e.count(); ++k) {
        add(e.line(k), e.id(k));
        add(separator, QString());
    }
    add(e.totalsLine(), QString());
}

QString DeletionMarker(const QString &operatorName, const QString &ledgerId, const QString &date,
                       const QString &time)
{
    return operatorName + QLatin1Char('#') + ledgerId + QLatin1Char('#') + date + QLatin1Char(' ') + time;
}

QString CorrectionMarker(const QString &newId, const QString &ledgerId, const QString &date,
                         const QString &time)
{
    // Same layout as a deletion marker, with the new id in the operator's place.
    return DeletionMarker(newId, ledgerId, date, time);
}

int ClampedDayIndex(int year, int month, int dayIndex)
{
    if (month == 4 || month == 6 || month == 9 || month == 11) {
        if (dayIndex == 30)
            dayIndex = 29;
    } else if (month == 2) {
        // Index 28 is the 29th. Going from 31 January to February turns 30 into 28, and the second
        // test lowers it to 27 in a year such as 2023; in 2024 it stays 28.
        if (dayIndex > 28)
            dayIndex = 28;
        if (dayIndex > 27 && year % 4 != 0)
            dayIndex = 27;
    }
    return dayIndex;
}

QString EntryIdPrefix(int year, const QString &month, const QString &day)
{
    // The year becomes one character: 2024 - 1948 = 76, which is "L". The years 2013 to 2038 give
    // "A" to "Z".
    return QChar(char16_t(year - 1948)) + month + day;
}

QString EntryIdCandidate(const QString &prefix, int hour, int minute, int seconds, int sequence)
{
    // 10:30 with seconds 5 and sequence 7 gives 37805 * 100 + 7 = 3780507, and 00:01 with 2 and 3
    // gives "0006203". The largest value, 8639999, fits the seven digits, and the zero padding
    // makes text order equal number order.
    const qint64 t = qint64(hour) * 3600 + qint64(minute) * 60 + seconds;
    return prefix + QStringLiteral("%1").arg(t * 100 + sequence, 7, 10, QLatin1Char('0'));
}

void AdvanceIdCounters(int &seconds, int &sequence, int &minuteIndex, int &hourIndex)
{
    // Works like a clock with a hundred steps per second: sequence 99, seconds 59, minute 10
    // become 0, 0, 11. At the end of 23:59 the hour stays 23 and the minute returns to 0, so the
    // date is not touched.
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

QString AutoSign(const QString &text)
{
    if (text.trimmed().isEmpty())
        return text;
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    if (i >= text.size())
        return text;
    // "5" becomes "+5", "  .5" becomes "+0.5" and "-3" stays. A result starts with "+", so passing
    // it in again changes nothing, which MxEd::onQuantityEdited relies on.
    const QChar c = text.at(i);
    if (c.unicode() >= '0' && c.unicode() <= '9')
        return QLatin1Char('+') + text.mid(i);
    if (c == QLatin1Char('.'))
        return QStringLiteral("+0") + text.mid(i);
    return text;
}

QString CollapseHyphens(QString s)
{
    // One replace pass is not enough for several blanks: "a  -b" first becomes "a -b" and then
    // "a-b". Each pass shortens the text, so the loop ends.
    while (s.contains(QStringLiteral(" -")))
        s.replace(QStringLiteral(" -"), QStringLiteral("-"));
    while (s.contains(QStringLiteral("- ")))
        s.replace(QStringLiteral("- "), QStringLiteral("-"));
    return s;
}

QString SignedNumStr(double v)
{
    return v < 0 ? NumStr(v) : QLatin1Char('+') + NumStr(v);
}

EntryCheck CheckEntry(const QString &itemText, const QString &qtyText, const QString &remarkText,
                      const QString &itemWord, const QString &qtyCaption)
{
    EntryCheck r;
    // Kept as typed until the item has passed, so an empty item leaves the quantity box unchanged.
    r.qtyBox = qtyText;
    r.itemBox = CleanTxt(itemText);
    if (r.itemBox.isEmpty()) {
        r.message = QStringLiteral("请输入或选择") + itemWord + QStringLiteral("！");
        r.title = QStringLiteral("提示");
        return r;
    }
    r.value = NumericValue(qtyText);
    r.qtyBox = SignedNumStr(r.value);
    // A quantity of zero is refused, and this message carries no title.
    if (r.value == 0) {
        r.message = QStringLiteral("请输入") + qtyCaption + QStringLiteral("的数值！");
        return r;
    }
    // Hyphens are collapsed before the reserved word is looked for, so the test sees the text that
    // would be stored. The reserved word is the one BuildQuery() takes as "all items".
    r.itemBox = CollapseHyphens(r.itemBox);
    if (r.itemBox.contains(QStringLiteral("全部") + itemWord)) {
        r.message = itemWord + QStringLiteral("中不能包含“") + QStringLiteral("全部") + itemWord +
                    QStringLiteral("”这样的词！");
        r.title = QStringLiteral("提示");
        return r;
    }
    r.item = r.itemBox;
    r.remark = CollapseHyphens(CleanTxt(remarkText));
    r.ok = true;
    return r;
}

}  // namespace Journal
