#include "mainwin/QuickEntry.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSet>
#include <QVariantList>
#include <cmath>

#include "core/AppState.h"
#include "core/Gateway.h"
#include "core/Sql.h"
#include "core/TextUtil.h"

namespace QuickEntry {

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isSign(QChar c)
{
    return c == QLatin1Char('+') || c == QLatin1Char('-');
}

// The value of the number text: its sign, digits and the first point with
// the digits after it; a second point ends it.
double valueOf(const QString &numberText, bool *representable = nullptr)
{
    QString v;
    bool point = false;
    for (const QChar c : numberText) {
        if (isSign(c) && v.isEmpty()) {
            v += c;
        } else if (isDigit(c)) {
            v += c;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
            v += c;
        } else {
            break;
        }
    }
    if (v.endsWith(QLatin1Char('.')))
        v.chop(1);
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (representable)
        *representable = ok || v.isEmpty() || v == QLatin1String("+") || v == QLatin1String("-");
    return ok ? d : 0.0;
}

bool flagIs(const QString &permissions, int k, QChar value)
{
    return permissions.size() >= k && permissions.at(k - 1) == value;
}

// Ids of the probe window [from, from + ProbeSpan] that a row of the ledger
// (live or marked) holds, as their seven-digit numbers.
bool takenIds(const QString &ledger, const QString &prefix, int from, QSet<int> &out)
{
    const QString r = ExecSql(Sql::EntryIdsTaken, {EntryId(prefix, from), EntryId(prefix, from + ProbeSpan),
                                                   QString(QLatin1Char('%') + ledger + QLatin1Char('%'))});
    if (r.isEmpty())
        return false;
    const AppState &a = App();
    for (qsizetype i = 1; i < a.ResultTable.size(); ++i) {
        const QString id = a.cell(int(i), 0);
        if (id.size() == prefix.size() + 7 && id.startsWith(prefix))
            out.insert(id.mid(prefix.size()).toInt());
    }
    return true;
}

int firstFree(int from, const QSet<int> &taken)
{
    int c = from;
    while (taken.contains(c))
        ++c;
    return c;
}

// The first id from `from` on that no row holds, or -1 when the probe fails.
// A full window is followed by the next one rather than by a guess.
int freeCandidate(const QString &ledger, const QString &prefix, int from)
{
    for (int window = 0; window < 3; ++window) {
        QSet<int> taken;
        if (!takenIds(ledger, prefix, from, taken))
            return -1;
        const int c = firstFree(from, taken);
        if (c <= from + ProbeSpan)
            return c;
        from = c;
    }
    return from;
}

}  // namespace

Scan ScanQuantity(const QString &text)
{
    Scan s;
    qsizetype p = 0;
    for (; p < text.size(); ++p) {
        const QChar c = text.at(p);
        if (isDigit(c) || c == QLatin1Char('.') || (p == 0 && isSign(c)))
            s.numberText += c;
        else
            break;
    }
    s.amount = valueOf(s.numberText, &s.representable);
    if (p < text.size()) {
        QString remark = CleanTxt(text.mid(p));
        remark.remove(QLatin1Char('|'));
        s.remark = CollapseHyphens(remark);
    }
    return s;
}

Checked Check(const QString &item, const QString &qty, const QString &permissions, const QString &itemWord)
{
    Checked c;
    if (flagIs(permissions, 2, QLatin1Char('0')) && flagIs(permissions, 3, QLatin1Char('0'))) {
        c.failure = Failure::NoRight;
        return c;
    }
    c.item = item;
    if (item.isEmpty()) {
        c.failure = Failure::NoItem;
        return c;
    }
    c.item = CollapseHyphens(item);
    if (c.item.contains(QStringLiteral("全部") + itemWord)) {
        c.failure = Failure::AllItems;
        return c;
    }
    if (qty.size() < 2) {
        c.failure = Failure::TooShort;
        return c;
    }
    if (!isSign(qty.at(0)) || !isDigit(qty.at(1))) {
        c.failure = Failure::NotNumber;
        return c;
    }
    c.scan = ScanQuantity(qty);
    if (!c.scan.representable) {
        c.failure = Failure::NotNumber;
        return c;
    }
    // Zero counts as an increase.
    if (c.scan.amount >= 0) {
        if (!HasRight(permissions, 2))
            c.failure = Failure::OnlyDecreases;
    } else if (!HasRight(permissions, 3)) {
        c.failure = Failure::OnlyIncreases;
    }
    return c;
}

Message MessageOf(Failure f, const QString &i, const QString &qtyCaption, const QString &q)
{
    const QString tip = QStringLiteral("提示");
    switch (f) {
        case Failure::None:
            break;
        case Failure::NoRight:
            return {QStringLiteral("对不起，您没有【记账】的权限！"), QString()};
        case Failure::NoItem:
            return {QStringLiteral("请输入或选择") + i + QStringLiteral("！"), tip};
        case Failure::AllItems:
            return {i + QStringLiteral("中不能包含“全部") + i + QStringLiteral("”这样的词！"), tip};
        case Failure::TooShort:
            return {QStringLiteral("请输入") + qtyCaption + QStringLiteral("数字！"), tip};
        case Failure::NotNumber:
            return {QStringLiteral("请在") + qtyCaption +
                        QStringLiteral("栏输入数字，备注信息请放在数字之后，并用空格隔开！"),
                    QString()};
        case Failure::OnlyDecreases:
            return {QStringLiteral("对不起，您只能记录") + q + QStringLiteral("减少的账目！"), QString()};
        case Failure::OnlyIncreases:
            return {QStringLiteral("对不起，您只能记录") + q + QStringLiteral("增加的账目！"), QString()};
    }
    return {};
}

QString IdPrefix(const QString &serverDate)
{
    QString d = serverDate;
    d.remove(QLatin1Char('-'));
    const int year = d.left(4).toInt();
    return QChar(char16_t(year - 1948)) + d.mid(4, 4);
}

int HundredthsOfDay(const QTime &t)
{
    return int(std::lround(t.msecsSinceStartOfDay() / 10.0));
}

QString EntryId(const QString &prefix, int hundredths)
{
    return prefix + QStringLiteral("%1").arg(hundredths, 7, 10, QLatin1Char('0'));
}

namespace {

// One of the first `spread` free ids from `from` on in the probed window.
int PickFree(int from, const QSet<int> &taken, int spread)
{
    QList<int> free;
    for (int c = from; free.size() < spread && c <= from + ProbeSpan; ++c)
        if (!taken.contains(c))
            free.append(c);
    if (free.isEmpty())
        return firstFree(from, taken);
    return free.at(int(QRandomGenerator::global()->bounded(qsizetype(free.size()))));
}

}  // namespace

QString Store(Row &row, const QString &prefix, int hundredths, const std::function<void()> &beforeInsert,
              SaveState *state)
{
    SaveState none;
    SaveState &st = state ? *state : none;
    // The same entry pressed again after a save whose answer and check both
    // failed: that row may be stored, and then this press is its success.
    if (st.unconfirmed) {
        if (SameEntry(*st.unconfirmed, row)) {
            const QString found = FindEntry(*st.unconfirmed);
            if (found.isEmpty())
                return QString();
            if (found == QLatin1String("1")) {
                row = *st.unconfirmed;
                st.lastId = row.id;
                st.unconfirmed.reset();
                return QStringLiteral("OK");
            }
        }
        st.unconfirmed.reset();
    }

    int from = hundredths;
    if (st.lastId.size() == prefix.size() + 7 && st.lastId.startsWith(prefix))
        from = std::max(from, st.lastId.mid(prefix.size()).toInt() + 1);
    // A server that cannot answer the probe would not take the insert either:
    // one bounded wait, not two.
    int candidate = freeCandidate(row.ledger, prefix, from);
    if (candidate < 0)
        return QString();
    QElapsedTimer contention;
    contention.start();
    for (int round = 0;; ++round) {
        row.id = EntryId(prefix, candidate);
        if (beforeInsert)
            beforeInsert();
        if (ExecSql(Sql::EntryInsert, EntryInsertParams(row)) == QLatin1String("OK")) {
            st.lastId = row.id;
            return QStringLiteral("OK");
        }
        const DbOutcome outcome = App().DbLastOutcome;
        if (outcome == DbOutcome::Lost) {
            // The server may have stored the row before the answer was lost.
            const QString found = FindEntry(row);
            if (found == QLatin1String("1")) {
                st.lastId = row.id;
                return QStringLiteral("OK");
            }
            if (found.isEmpty())
                st.unconfirmed = row;
            return QString();
        }
        // Only an id another client took in the meantime is worth another
        // try; anything else is a failure of the server.
        if (outcome != DbOutcome::Duplicate || contention.elapsed() >= IdContentionMs)
            return QString();
        QSet<int> now;
        if (!takenIds(row.ledger, prefix, candidate, now))
            return QString();
        now.insert(candidate);
        const int next = firstFree(candidate, now);
        candidate = next <= candidate + ProbeSpan
                        ? PickFree(candidate, now, std::min(64, 4 << std::min(round, 4)))
                        : freeCandidate(row.ledger, prefix, next);
        if (candidate < 0)
            return QString();
    }
}

}  // namespace QuickEntry
