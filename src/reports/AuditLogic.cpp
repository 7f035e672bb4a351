/*
 * Follows the removed rows of a ledger to what replaced them and lays the result out as
 * fixed-width grid text. ChainBuilder is seeded with the removed rows; its caller alternates
 * wanted() and add() until wanted() returns nothing, since chains() can follow only rows that were
 * added. Lookup, order and dates all rest on ParseMarker, which takes a ZBID apart from its end.
 * ComposeLines then walks the finished chains, filling parallel lists of line texts and row ids.
 */
#include "reports/AuditLogic.h"

#include <algorithm>

#include "core/TextUtil.h"
#include "grid/Grid.h"

namespace Audit {

namespace {

const QChar kHash(u'#');
constexpr int kStampLength = 16;
// A chain longer than this is a loop in damaged data.
constexpr int kMaxSteps = 1000;

constexpr int kTimeW = 1620;
constexpr int kUserW = 890;
constexpr int kItemW = 1980;
constexpr int kQtyW = 1000;
constexpr int kRemarkW = 1800;
constexpr int kFateW = 540;
constexpr int kByW = 1080;
constexpr int kAtW = 1620;
// Every width above fills whole full-width characters, so that each bar stands
// over a junction of the rule lines; a number cell is 1080 wide while its
// number fits.
constexpr int kNumberOccupied = 1080;

// Identifies a row by the same two fields as Row's operator==, for use in hash sets. The NUL keeps
// pairs apart that would otherwise join alike, such as "ab" + "c" and "a" + "bc".
QString Key(const Row &r)
{
    return r.zbid + QChar(0) + r.id;
}

// One segment per column, in the order StepLine writes its cells. A column added or moved here
// must change in the spacer, caption, step and totals lines too, or the bars leave their
// junctions.
QString Rule(QChar junction)
{
    QString s;
    for (const int w : {kTimeW, kUserW, kItemW, kQtyW, kRemarkW, kFateW, kByW, kAtW})
        s += GridRuleSegment(w, junction);
    return s;
}

QString FateText(Fate f)
{
    switch (f) {
        case Fate::Deleted:
            return QStringLiteral("删除");
        case Fate::Corrected:
            return QStringLiteral("修改");
        case Fate::Live:
            break;
    }
    return QString();
}

}  // namespace

QList<Row> RowsOf(const QList<QStringList> &table)
{
    QList<Row> rows;
    for (const QStringList &t : table) {
        // Seven columns are read by position below, so a shorter record is dropped; further
        // columns are ignored.
        if (t.size() < 7)
            continue;
        rows.append({t.at(0), t.at(1), t.at(2), t.at(3), t.at(4), NumericValue(t.at(5)), t.at(6)});
    }
    return rows;
}

// For "Li#7#2024-01-02 03:04" (21 characters) the last "#" is at 4 and leaves 21 - 4 - 1 = 16 for
// the stamp; the one before it is at 2, giving who "Li" and ledger "7".
Marker ParseMarker(const QString &zbid)
{
    Marker m;
    const qsizetype last = zbid.lastIndexOf(kHash);
    // A "#" at 0 must be refused as well: the next search would start at -1, which Qt takes as the
    // last character, and find the same "#" again.
    if (last < 1 || zbid.size() - last - 1 != kStampLength)
        return m;
    const qsizetype before = zbid.lastIndexOf(kHash, last - 1);
    if (before < 0)
        return m;
    m.valid = true;
    m.who = zbid.left(before);
    m.ledger = zbid.mid(before + 1, last - before - 1);
    m.stamp = zbid.mid(last + 1);
    return m;
}

// Compares the parsed ledger instead of searching for "#7#", because an operator name such as
// "a#7#b" in front of another ledger's marker would match such a search.
bool IsMarkerOf(const QString &zbid, const QString &ledgerId)
{
    const Marker m = ParseMarker(zbid);
    return m.valid && m.ledger == ledgerId;
}

QString LedgerTag(const QString &ledgerId)
{
    return kHash + ledgerId + kHash;
}

bool HasEntryIdForm(const QString &text)
{
    if (text.size() != 12 || text.at(0).isDigit() || text.at(0).isSpace())
        return false;
    // Compared with '0' to '9' directly, as isDigit() would also accept digits of other scripts.
    for (int i = 1; i < 12; ++i)
        if (text.at(i) < u'0' || text.at(i) > u'9')
            return false;
    return true;
}

ChainBuilder::ChainBuilder(QString ledgerId, const QList<Row> &removed) : ledger_(std::move(ledgerId))
{
    for (const Row &r : removed)
        if (IsMarkerOf(r.zbid, ledger_) && !removed_.contains(r))
            removed_.append(r);
    // The order set here is the order of the chains on screen. Stamps compare as text because
    // year, month, day and time stand in descending weight with fixed widths.
    std::stable_sort(removed_.begin(), removed_.end(), [](const Row &a, const Row &b) {
        const QString sa = ParseMarker(a.zbid).stamp, sb = ParseMarker(b.zbid).stamp;
        if (sa != sb)
            return sa < sb;
        if (a.tm != b.tm)
            return a.tm < b.tm;
        return a.id < b.id;
    });
    add(removed_);
}

// Marks an id as asked when handing it out, so an id that names no row is not requested again and
// the rounds come to an end. An id already in byId_ is still asked for: what is held may be just a
// removed row of the period, while the live one has yet to be read.
QStringList ChainBuilder::wanted()
{
    QStringList ids;
    for (const QList<Row> &rows : std::as_const(byId_)) {
        for (const Row &r : rows) {
            if (r.zbid == ledger_)
                continue;
            const QString who = ParseMarker(r.zbid).who;
            if (HasEntryIdForm(who) && !asked_.contains(who)) {
                asked_.insert(who);
                ids.append(who);
            }
        }
    }
    // QHash has no fixed order; sorting makes the request the same from run to run.
    ids.sort();
    return ids;
}

void ChainBuilder::add(const QList<Row> &rows)
{
    for (const Row &r : rows) {
        if (r.zbid != ledger_ && !IsMarkerOf(r.zbid, ledger_))
            continue;
        QList<Row> &same = byId_[r.id];
        if (!same.contains(r))
            same.append(r);
    }
}

// Finds the row that took the place of r, or null when the marker names an operator or an unknown
// id. The pointer leads into byId_, so a later add() may invalidate it.
const Row *ChainBuilder::replacementOf(const Row &r, const Marker &m) const
{
    if (!HasEntryIdForm(m.who))
        return nullptr;
    const auto it = byId_.constFind(m.who);
    if (it == byId_.constEnd())
        return nullptr;
    // Ids are unique among the live rows of a ledger only: the live row wins,
    // else the row removed first after this marking, else the one removed last.
    const Row *live = nullptr;
    const Row *after = nullptr;
    const Row *latest = nullptr;
    for (const Row &c : *it) {
        if (c == r)
            continue;
        if (c.zbid == ledger_) {
            live = &c;
            break;
        }
        // With a marking at 10:00 and candidates removed at 09:00, 11:00 and 12:00, `after` ends
        // as the 11:00 row; with 08:00 and 09:00 alone it stays null and `latest`, the 09:00 row,
        // is used.
        const QString s = ParseMarker(c.zbid).stamp;
        if (s >= m.stamp && (!after || s < ParseMarker(after->zbid).stamp))
            after = &c;
        if (!latest || s > ParseMarker(latest->zbid).stamp)
            latest = &c;
    }
    return live ? live : after ? after : latest;
}

// Judges one row without following further. A live row keeps the defaults: no name and no time. An
// id in the marker that leads to no row is shown as the name of the deleter.
Step ChainBuilder::stepOf(const Row &r) const
{
    Step s;
    s.row = r;
    if (r.zbid == ledger_)
        return s;
    const Marker m = ParseMarker(r.zbid);
    s.at = m.stamp;
    if (const Row *next = replacementOf(r, m)) {
        s.fate = Fate::Corrected;
        s.by = next->usr;
    } else {
        s.fate = Fate::Deleted;
        s.by = m.who;
    }
    return s;
}

QList<Chain> ChainBuilder::chains() const
{
    auto chainOf = [this](const Row &start) {
        Chain c;
        QSet<QString> seen;
        const Row *r = &start;
        // `seen` ends a loop at the first repeated row, and the step limit bounds the chain as
        // well.
        while (r && c.size() < kMaxSteps && !seen.contains(Key(*r))) {
            seen.insert(Key(*r));
            c.append(stepOf(*r));
            r = r->zbid == ledger_ ? nullptr : replacementOf(*r, ParseMarker(r->zbid));
        }
        return c;
    };
    QList<Chain> all;
    QSet<QString> stepOfOther;
    // `all` stays index for index parallel to removed_, which the loops below rely on. If A was
    // corrected to B and B to live C, the chains are A-B-C and B-C; B is then a step of another
    // chain and is deferred.
    for (const Row &r : removed_) {
        all.append(chainOf(r));
        for (int i = 1; i < all.last().size(); ++i)
            stepOfOther.insert(Key(all.last().at(i).row));
    }
    // A row reached from another listed row is shown within that chain; rows
    // left over (a loop in damaged data) start their own.
    QList<Chain> out;
    QSet<QString> shown;
    QList<int> deferred;
    for (int i = 0; i < all.size(); ++i) {
        if (stepOfOther.contains(Key(removed_.at(i)))) {
            deferred.append(i);
            continue;
        }
        out.append(all.at(i));
        for (const Step &s : all.at(i))
            shown.insert(Key(s.row));
    }
    // In a loop X-Y-X both rows are deferred. X is listed first with Y as its step, after which Y
    // counts as shown and is passed over.
    for (const int i : deferred) {
        if (shown.contains(Key(removed_.at(i))))
            continue;
        out.append(all.at(i));
        for (const Step &s : all.at(i))
            shown.insert(Key(s.row));
    }
    return out;
}

QString SpacerLine()
{
    QString s;
    for (const int w : {kTimeW, kUserW, kItemW, kQtyW, kRemarkW, kFateW, kByW, kAtW})
        s += GridBlankCell(w);
    return s;
}

QString CaptionLine(const QString &itemWord)
{
    return GridTextCell(QStringLiteral("  时间"), kTimeW) + GridTextCell(QStringLiteral("  操作员"), kUserW) +
           GridTextCell(QStringLiteral("  ") + itemWord, kItemW) +
           GridTextCell(QStringLiteral("  数量"), kQtyW) + GridTextCell(QStringLiteral("  备注"), kRemarkW) +
           GridTextCell(QStringLiteral(" 处理"), kFateW) + GridTextCell(QStringLiteral("  处理人"), kByW) +
           GridTextCell(QStringLiteral("  处理时间"), kAtW);
}

QString SeparatorLine()
{
    return Rule(u'┼');
}

QString BottomLine()
{
    return Rule(u'┴');
}

QStringList HeaderLines(const QString &itemWord)
{
    return {SpacerLine(), CaptionLine(itemWord)};
}

QStringList ClosingLines()
{
    return {SeparatorLine(), SpacerLine(), BottomLine()};
}

QString StepLine(const Step &s, bool first)
{
    const QString time = first ? s.row.tm : QStringLiteral("└") + s.row.tm;
    return GridTextCell(time, kTimeW) + GridTextCell(s.row.usr, kUserW) + GridTextCell(s.row.item, kItemW) +
           GridNumberCell(s.row.sl) + GridTextCell(s.row.bz, kRemarkW) +
           GridTextCell(QLatin1Char(' ') + FateText(s.fate), kFateW) + GridTextCell(s.by, kByW) +
           GridTextCell(s.at, kAtW);
}

QString TotalsLine(int deletions, int corrections)
{
    // Every cell keeps its bar over the junction of the rule lines; counts
    // too long for the item column put the corrections under the remark.
    const QString deleted = QStringLiteral("删除 %1 条").arg(deletions);
    const QString corrected = QStringLiteral("修改 %1 条").arg(corrections);
    const QString both = deleted + QStringLiteral("，") + corrected;
    const bool oneCell = GridWidth(both) <= kItemW;
    return GridTextCell(QStringLiteral("        合计："), kTimeW) + GridBlankCell(kUserW) +
           GridTextCell(oneCell ? both : deleted, kItemW) + GridBlankCell(kNumberOccupied) +
           (oneCell ? GridBlankCell(kRemarkW) : GridTextCell(corrected, kRemarkW)) + GridBlankCell(kFateW) +
           GridBlankCell(kByW) + GridBlankCell(kAtW);
}

Lines ComposeLines(const QList<Chain> &chains)
{
    Lines out;
    // Appends to both lists together so that ids[i] keeps belonging to line i.
    auto add = [&out](const QString &line, const QString &id) {
        out.lines.append(line);
        out.ids.append(id);
    };
    int deletions = 0;
    int corrections = 0;
    add(SeparatorLine(), QString());
    for (const Chain &c : chains) {
        for (int i = 0; i < c.size(); ++i) {
            const Step &s = c.at(i);
            // The line is not appended yet, so the current size is the index it will get; the same
            // holds for `rows` below.
            if (i > 0 && s.fate == Fate::Live)
                out.liveLines.append(int(out.lines.size()));
            out.rows.insert(int(out.lines.size()), s.row);
            deletions += s.fate == Fate::Deleted ? 1 : 0;
            corrections += s.fate == Fate::Corrected ? 1 : 0;
            // A row without an id gets a blank, which keeps its line distinct from separators and
            // totals, whose id is empty.
            add(StepLine(s, i == 0), s.row.id.isEmpty() ? QStringLiteral(" ") : s.row.id);
        }
        add(SeparatorLine(), QString());
    }
    add(TotalsLine(deletions, corrections), QString());
    return out;
}

}  // namespace Audit
