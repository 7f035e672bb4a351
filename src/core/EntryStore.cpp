#include "core/EntryStore.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSet>
#include <QVariantList>
#include <algorithm>
#include <cmath>

#include "core/Gateway.h"
#include "core/PgStatement.h"
#include "core/Sql.h"
#include "core/TextUtil.h"

QString EntryIdPrefix(const QString &date)
{
    QString d = date;
    d.remove(QLatin1Char('-'));
    return EntryIdPrefix(d.left(4).toInt(), d.mid(4, 2), d.mid(6, 2));
}

QString EntryIdPrefix(int year, const QString &month, const QString &day)
{
    return QChar(char16_t(year - 1948)) + month + day;
}

int HundredthsOfDay(const QTime &t)
{
    return int(std::lround(t.msecsSinceStartOfDay() / 10.0));
}

QString EntryId(const QString &prefix, int hundredths)
{
    return prefix + QStringLiteral("%1").arg(hundredths, 7, 10, QLatin1Char('0'));
}

int HundredthsOfId(const QString &id, const QString &prefix)
{
    if (id.size() != prefix.size() + 7 || !id.startsWith(prefix))
        return -1;
    return id.mid(prefix.size()).toInt();
}

QString DeletionMarker(const QString &operatorName, const QString &ledgerId, const QString &date,
                       const QString &time)
{
    return operatorName + QLatin1Char('#') + ledgerId + QLatin1Char('#') + date + QLatin1Char(' ') + time;
}

QString CorrectionMarker(const QString &newId, const QString &ledgerId, const QString &date,
                         const QString &time)
{
    return DeletionMarker(newId, ledgerId, date, time);
}

namespace {

constexpr int ProbeSpan = EntryStore::ProbeSpan;

QVariantList InsertParams(const EntryRow &row)
{
    return {row.ledger, row.user, row.tm, row.id, row.item, row.amount, row.remark};
}

// Whether this very row (every column as written) is stored, also when
// another client has removed it since: "1" when it is, "0" when not, "" when
// the check itself failed.
QString FindEntry(const EntryRow &row)
{
    // A removed row keeps its ledger between the marker's '#'s.
    const QString marked = QStringLiteral("%#") + row.ledger + QStringLiteral("#%");
    const DbResult r = RunQuery(
        Sql::EntryFind, {row.ledger, marked, row.id, row.user, row.tm, row.item, row.amount, row.remark});
    if (!r.ok())
        return {};
    return r.count() == 0 ? QStringLiteral("0") : QStringLiteral("1");
}

// Ids of the probe window [from, from + ProbeSpan] that a row of the ledger
// (live or marked) holds, as their seven-digit numbers. With `live`, the
// same statement also tells whether the live entry `liveId` is there.
bool TakenIds(const QString &ledger, const QString &prefix, int from, QSet<int> &out,
              const QString &liveId = QString(), bool *live = nullptr)
{
    QVariantList params{EntryId(prefix, from), EntryId(prefix, from + ProbeSpan),
                        QString(QLatin1Char('%') + ledger + QLatin1Char('%'))};
    if (live)
        params << ledger << liveId;
    const DbResult r = RunQuery(live ? Sql::EntryIdsTakenAndLive : Sql::EntryIdsTaken, params);
    if (!r.ok())
        return false;
    if (live)
        *live = false;
    for (qsizetype i = 0; i < r.count(); ++i) {
        if (live && r.value(i, 1) == QLatin1String("1")) {
            *live = true;
            continue;
        }
        const int h = HundredthsOfId(r.value(i, 0), prefix);
        if (h >= 0)
            out.insert(h);
    }
    return true;
}

int FirstFree(int from, const QSet<int> &taken)
{
    int c = from;
    while (taken.contains(c))
        ++c;
    return c;
}

// The first id from `from` on that no row holds, or -1 when the probe fails.
// A full window is followed by the next one rather than by a guess. With
// `live`, the first probe also tells whether the live entry liveId is there.
int FreeCandidate(const QString &ledger, const QString &prefix, int from, const QString &liveId = QString(),
                  bool *live = nullptr)
{
    for (int window = 0; window < 3; ++window) {
        QSet<int> taken;
        if (!TakenIds(ledger, prefix, from, taken, liveId, window == 0 ? live : nullptr))
            return -1;
        const int c = FirstFree(from, taken);
        if (c <= from + ProbeSpan)
            return c;
        from = c;
    }
    return from;
}

// One of the first `spread` free ids from `from` on in the probed window.
int PickFree(int from, const QSet<int> &taken, int spread)
{
    QList<int> free;
    for (int c = from; free.size() < spread && c <= from + ProbeSpan; ++c)
        if (!taken.contains(c))
            free.append(c);
    if (free.isEmpty())
        return FirstFree(from, taken);
    return free.at(int(QRandomGenerator::global()->bounded(qsizetype(free.size()))));
}

// The id to try after `refused` was taken by another client, or -1 when the
// probe fails. The later the round, the wider the draw.
int NextAfterRefusal(const QString &ledger, const QString &prefix, int refused, int round)
{
    QSet<int> now;
    if (!TakenIds(ledger, prefix, refused, now))
        return -1;
    now.insert(refused);
    const int next = FirstFree(refused, now);
    if (next > refused + ProbeSpan)
        return FreeCandidate(ledger, prefix, next);
    return PickFree(refused, now, std::min(64, 4 << std::min(round, 4)));
}

EntryStore::Outcome Failure(DbOutcome failure, const QString &reason, const QString &id = QString())
{
    EntryStore::Outcome o;
    o.result = EntryStore::Result::Failed;
    o.failure = failure;
    o.reason = reason;
    o.id = id;
    return o;
}

// The failure of the statement just run.
EntryStore::Outcome LastFailure(const QString &id = QString())
{
    return Failure(App().DbLastOutcome, App().DbLastError, id);
}

// PostgreSQL takes any number of ids as one array value.
bool IdsAsOneArray()
{
    return App().Db.backend == QLatin1String("postgresql");
}

// The ids in the chunks a statement takes: all at once as one array, else
// within the server's limit on the values of a statement (2,100 on SQL
// Server, 999 on older SQLite, also behind ODBC; the statements bind two or
// fewer besides).
QList<QStringList> IdChunks(const QStringList &ids)
{
    if (IdsAsOneArray())
        return {ids};
    const qsizetype chunk = CurrentDialect().name == QLatin1String("sqlite") ? 999 - 2 : 2000;
    QList<QStringList> out;
    for (qsizetype at = 0; at < ids.size(); at += chunk)
        out.append(ids.mid(at, chunk));
    return out;
}

// params followed by the ids of a chunk, as the statement binds them.
QVariantList WithIds(QVariantList params, const QStringList &ids)
{
    if (IdsAsOneArray()) {
        params << PgArrayText(ids);
        return params;
    }
    for (const QString &id : ids)
        params << id;
    return params;
}

// The marks of a removal, run in one transaction when there are several.
QList<Statement> MarkStatements(const QString &marker, const QString &ledger, const QStringList &ids)
{
    QList<Statement> out;
    for (const QStringList &chunk : IdChunks(ids))
        out.append({IdsAsOneArray() ? Sql::EntryMarkAny : Sql::EntryMarkIn(chunk.size()),
                    WithIds({marker, ledger}, chunk)});
    return out;
}

// How many of ids carry the marker, or -1 when that cannot be read.
qint64 MarkedAlready(const QString &marker, const QStringList &ids)
{
    qint64 marked = 0;
    for (const QStringList &chunk : IdChunks(ids)) {
        const DbResult r = RunQuery(IdsAsOneArray() ? Sql::EntryMarkedAny : Sql::EntryMarkedIn(chunk.size()),
                                    WithIds({marker}, chunk));
        if (!r.ok())
            return -1;
        marked += r.value().toLongLong();
    }
    return marked;
}

EntryStore::Outcome Refused(EntryStore::Refusal why)
{
    EntryStore::Outcome o;
    o.result = EntryStore::Result::Refused;
    o.refusal = why;
    switch (why) {
        case EntryStore::Refusal::IdsTaken:
            o.reason = QStringLiteral("other clients kept taking the free ids");
            break;
        case EntryStore::Refusal::OldRowGone:
            o.reason = QStringLiteral("the entry was corrected or removed meanwhile");
            break;
        case EntryStore::Refusal::NothingToWithdraw:
            o.reason = QStringLiteral("nothing stored to take back");
            break;
        case EntryStore::Refusal::None:
            break;
    }
    return o;
}

}  // namespace

bool EntryStore::sameEntry(const EntryRow &a, const EntryRow &b) const
{
    return a.ledger == b.ledger && a.user == b.user && a.item == b.item && a.amount == b.amount &&
           a.remark == b.remark && (!timeTyped_ || a.tm == b.tm);
}

void EntryStore::noteLedgerChange()
{
    ++App().LedgerChanges;
    App().LedgerChangedAt = LocalNow();
}

EntryStore::Outcome EntryStore::stored(const EntryRow &row, Result result)
{
    noteLedgerChange();
    last_ = row;
    Outcome o;
    o.result = result;
    o.id = row.id;
    return o;
}

// The same entry pressed again after a save whose answer and check both
// failed: that row may be stored, and then this press is its success.
std::optional<EntryStore::Outcome> EntryStore::earlierPress(EntryRow &row)
{
    if (!unconfirmed_)
        return std::nullopt;
    if (!sameEntry(*unconfirmed_, row)) {
        unconfirmed_.reset();
        return std::nullopt;
    }
    const QString found = FindEntry(*unconfirmed_);
    if (found.isEmpty())
        return LastFailure();
    const EntryRow earlier = *unconfirmed_;
    unconfirmed_.reset();
    if (found != QLatin1String("1"))
        return std::nullopt;
    row = earlier;
    return stored(row, Result::FoundStored);
}

// The server may have stored the row before its answer was lost.
EntryStore::Outcome EntryStore::afterLostAnswer(EntryRow &row)
{
    const Outcome lost = LastFailure(row.id);
    const QString found = FindEntry(row);
    if (found == QLatin1String("1"))
        return stored(row, Result::FoundStored);
    if (found.isEmpty())
        unconfirmed_ = row;
    return lost;
}

EntryStore::Outcome EntryStore::write(EntryRow &row, const QString &prefix, int from,
                                      const BeforeWrite &beforeWrite, const Write &statement,
                                      const QString &replaced)
{
    if (std::optional<Outcome> earlier = earlierPress(row))
        return *earlier;
    // A server that cannot answer the probe would not take the write either:
    // one bounded wait, not two.
    bool live = true;
    int candidate = FreeCandidate(row.ledger, prefix, from, replaced, replaced.isEmpty() ? nullptr : &live);
    if (candidate < 0)
        return LastFailure();
    // When another client removed the entry meanwhile, saving again can
    // never succeed.
    if (!live)
        return Refused(Refusal::OldRowGone);
    QElapsedTimer contention;
    contention.start();
    for (int round = 0;; ++round) {
        row.id = EntryId(prefix, candidate);
        if (beforeWrite)
            beforeWrite();
        const DbResult written = statement(row);
        if (written.applied())
            return stored(row, Result::Stored);
        // The old entry went between the probe and the write.
        if (written.ok())
            return Refused(Refusal::OldRowGone);
        const DbOutcome outcome = written.outcome;
        if (outcome == DbOutcome::Lost)
            return afterLostAnswer(row);
        // Only an id another client took in the meantime is worth another
        // try; anything else is a failure of the server.
        if (outcome != DbOutcome::Duplicate)
            return LastFailure(row.id);
        if (contention.elapsed() >= IdContentionMs)
            return Refused(Refusal::IdsTaken);
        candidate = NextAfterRefusal(row.ledger, prefix, candidate, round);
        if (candidate < 0)
            return LastFailure();
    }
}

EntryStore::Outcome EntryStore::add(EntryRow &row, const QString &prefix, int from,
                                    const BeforeWrite &beforeWrite)
{
    return write(row, prefix, from, beforeWrite,
                 [](const EntryRow &r) { return RunWrite(Sql::EntryInsert, InsertParams(r)); });
}

EntryStore::Outcome EntryStore::correct(const QString &oldId, EntryRow &row, const QString &prefix, int from,
                                        const BeforeWrite &beforeWrite)
{
    // Marking the old row and inserting its replacement succeed or fail
    // together, so a failed insert never hides the entry: on PostgreSQL one
    // statement, elsewhere a transaction.
    const bool oneStatement = App().Db.backend == QLatin1String("postgresql");
    return write(
        row, prefix, from, beforeWrite,
        [&oldId, oneStatement](const EntryRow &r) {
            const QString marker = CorrectionMarker(r.id, r.ledger, ServerNow(), TimeStr());
            if (!oneStatement)
                return RunPair(Sql::EntryMark, {marker, r.ledger, oldId}, Sql::EntryInsert, InsertParams(r));
            DbResult done =
                RunBatch({{Sql::EntryCorrect, QVariantList{marker, r.ledger, oldId} + InsertParams(r)}});
            done.nothingChanged = done.ok() && done.affected == 0;
            return done;
        },
        oldId);
}

EntryStore::Outcome EntryStore::remove(const QString &ledger, const QStringList &ids,
                                       const QString &operatorName)
{
    QStringList wanted;
    QSet<QString> seen;
    for (const QString &id : ids) {
        if (id.isEmpty() || seen.contains(id))
            continue;
        seen.insert(id);
        wanted << id;
    }
    Outcome o;
    o.result = Result::Stored;
    if (wanted.isEmpty())
        return o;
    const QString marker = DeletionMarker(operatorName, ledger, ServerNow(), TimeStr());
    const DbResult r = RunBatch(MarkStatements(marker, ledger, wanted));
    qint64 marked = r.affected;
    if (!r.ok()) {
        // The marks are applied all or none: when the answer never came, one
        // entry holding this removal's marker says they were.
        marked = r.outcome == DbOutcome::Lost ? MarkedAlready(marker, wanted) : 0;
        if (marked <= 0)
            return Failure(r.outcome, r.error);
    }
    o.id = wanted.constLast();
    o.gone = int(wanted.size() - qBound<qint64>(0, marked, wanted.size()));
    if (o.gone < wanted.size())
        noteLedgerChange();
    return o;
}

EntryStore::Outcome EntryStore::withdrawLast(const QString &operatorName)
{
    if (!last_)
        return Refused(Refusal::NothingToWithdraw);
    // Only the live row as written carries the ledger in ZBID: a correction
    // or a removal by anyone has marked it, and then the mark finds nothing.
    const Outcome o = remove(last_->ledger, {last_->id}, operatorName);
    if (!o.stored())
        return o;
    last_.reset();
    return o.gone > 0 ? Refused(Refusal::OldRowGone) : o;
}

DbResult EntryStore::moveIn(const QList<Statement> &first, const QList<EntryRow> &rows, int rowsPerStatement)
{
    QList<Statement> writes = first;
    const qsizetype step = qMax(1, rowsPerStatement);
    for (qsizetype at = 0; at < rows.size(); at += step) {
        const qsizetype n = qMin(step, rows.size() - at);
        Statement st{Sql::EntryInsertRows(n), {}};
        st.params.reserve(n * 7);
        for (qsizetype i = at; i < at + n; ++i)
            st.params += InsertParams(rows.at(i));
        writes << std::move(st);
    }
    DbResult done = RunBatch(writes);
    if (done.ok() && !rows.isEmpty())
        noteLedgerChange();
    return done;
}

namespace {

// The last of the seven digits of an id.
constexpr int kLastHundredths = 9999999;

const QString kImportRefused = QStringLiteral("导入失败，没有保存任何账目。");
const QString kImportUnknown = QStringLiteral(
    "与服务器的连接在保存导入的账目时中断，无法确定这些账目是否已经保存。"
    "请稍后在明细账中查看，再决定是否重新导入。");
const QString kImportTooMany = QStringLiteral("同一天的账目太多，编号已用完，没有保存任何账目。");

// Rows per chunk: one insert within the server's limit on the values of a
// statement (seven a row), and the probe's two values a row fit as well.
qsizetype ImportChunkRows()
{
    const QString &dialect = CurrentDialect().name;
    const int limit = dialect == QLatin1String("postgresql")  ? 65535
                      : dialect == QLatin1String("sqlserver") ? 2100
                                                              : 999;
    return qMin(1000, (limit - 1) / 7);
}

// A row in the order its id is drawn.
struct ImportSlot {
    qsizetype row = 0;
    QString prefix;
    int start = 0;  // hundredths of its time
};

QList<ImportSlot> ImportOrder(const QList<EntryRow> &rows)
{
    QList<qsizetype> order(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&rows](qsizetype a, qsizetype b) {
        const EntryRow &x = rows.at(a), &y = rows.at(b);
        return x.ledger != y.ledger ? x.ledger < y.ledger : x.tm < y.tm;
    });
    QList<ImportSlot> sequence;
    sequence.reserve(rows.size());
    QString tm, prefix;
    int start = 0;
    for (qsizetype i : order) {
        const EntryRow &r = rows.at(i);
        if (r.tm != tm) {
            tm = r.tm;
            prefix = EntryIdPrefix(tm.left(10));
            start = HundredthsOfDay(QTime::fromString(tm.mid(11, 5), QStringLiteral("hh:mm")));
        }
        sequence.append({i, prefix, start});
    }
    return sequence;
}

// Candidate ids [from, to] under the prefix of the group-th (ledger, prefix)
// of a probe.
struct IdRange {
    int group = 0;
    QString prefix;
    int from = 0;
    int to = 0;
};

// One try of an import inside its transaction: the ids drawn chunk by
// chunk, each chunk probed once and inserted.
class ImportRun {
public:
    enum class End { Done, Cancelled, Failed, TooMany };

    ImportRun(QList<EntryRow> &rows, const QList<ImportSlot> &sequence,
              const EntryStore::BetweenChunks &between, const EntryStore::BeforeChunk &beforeChunk)
        : rows_(rows), sequence_(sequence), between_(between), beforeChunk_(beforeChunk)
    {
    }

    // True to commit.
    bool operator()(Transaction &tx)
    {
        const qsizetype chunkRows = ImportChunkRows();
        if (CurrentDialect().name == QLatin1String("postgresql") &&
            !tx.query(Sql::ImportProbesByIndex).ok()) {
            end_ = End::Failed;
            return false;
        }
        for (qsizetype at = 0; at < sequence_.size();) {
            // A chunk holds rows of one ledger: the probe names it.
            qsizetype end = at + 1;
            while (end < sequence_.size() && end - at < chunkRows &&
                   rows_.at(sequence_.at(end).row).ledger == rows_.at(sequence_.at(at).row).ledger)
                ++end;
            if (!drawIds(tx, at, end) || !insert(tx, at, end))
                return false;
            at = end;
            if (at < sequence_.size() && between_ && !between_(at)) {
                end_ = End::Cancelled;
                return false;
            }
        }
        end_ = End::Done;
        return true;
    }

    End end() const { return end_; }

private:
    const QString &ledgerOf(qsizetype slot) const { return rows_.at(sequence_.at(slot).row).ledger; }

    // The first candidate of a slot: its own time, or past the ids drawn
    // before it under the same prefix (all of those in between are taken).
    int firstCandidate(qsizetype slot) const
    {
        const ImportSlot &s = sequence_.at(slot);
        if (s.prefix == cursorPrefix_ && ledgerOf(slot) == cursorLedger_)
            return qMax(s.start, cursorNext_);
        return s.start;
    }
    void moveCursor(qsizetype slot, int next)
    {
        cursorLedger_ = ledgerOf(slot);
        cursorPrefix_ = sequence_.at(slot).prefix;
        cursorNext_ = next;
    }

    // The ranges the rows [at, end) of the sequence need if no row held any
    // id there, each with room beyond for ids that turn out to be taken; the
    // later the round, the more room.
    QList<IdRange> plan(qsizetype at, qsizetype end, int round) const
    {
        QList<IdRange> ranges;
        QString ledger = cursorLedger_, prefix = cursorPrefix_;
        int next = cursorNext_, group = -1, runFrom = 0, runLast = -2;
        const auto close = [&] {
            if (group < 0)
                return;
            const qint64 room = qint64(runLast - runFrom + 1 + 16) << (2 * qMin(round, 8));
            const int to = int(qMin<qint64>(kLastHundredths, runLast + room));
            if (!ranges.isEmpty() && ranges.constLast().group == group &&
                runFrom <= ranges.constLast().to + 1)
                ranges.last().to = qMax(ranges.constLast().to, to);
            else
                ranges.append({group, prefix, runFrom, to});
        };
        for (qsizetype i = at; i < end; ++i) {
            const ImportSlot &s = sequence_.at(i);
            const bool same = s.prefix == prefix && ledgerOf(i) == ledger;
            const int c = same ? qMax(s.start, next) : s.start;
            if (!same || c != runLast + 1) {
                close();
                if (!same) {
                    ++group;
                    ledger = ledgerOf(i);
                    prefix = s.prefix;
                }
                group = qMax(group, 0);
                runFrom = c;
            }
            runLast = c;
            next = c + 1;
        }
        close();
        return ranges;
    }

    bool probe(Transaction &tx, const QString &ledger, const QList<IdRange> &ranges, QSet<QString> &taken)
    {
        QVariantList params;
        params.reserve(1 + 2 * ranges.size());
        for (const IdRange &r : ranges)
            params << EntryId(r.prefix, r.from) << EntryId(r.prefix, r.to);
        params << QString(QLatin1Char('%') + ledger + QLatin1Char('%'));
        const DbResult found = tx.query(Sql::EntryIdsTakenIn(ranges.size(), CurrentDialect().name), params);
        if (!found.ok()) {
            end_ = End::Failed;
            return false;
        }
        for (const QStringList &row : found.rows)
            taken.insert(row.value(0));
        return true;
    }

    // Ids for the rows [at, end) of the sequence: one probe, and another
    // from where a range fell short (other rows held more of it than its
    // room).
    bool drawIds(Transaction &tx, qsizetype at, qsizetype end)
    {
        for (int round = 0; at < end; ++round) {
            const QList<IdRange> ranges = plan(at, end, round);
            QSet<QString> taken;
            if (!probe(tx, ledgerOf(at), ranges, taken))
                return false;
            qsizetype r = 0;
            int group = -1;
            QString ledger, prefix;
            for (; at < end; ++at) {
                const ImportSlot &s = sequence_.at(at);
                if (group < 0 || s.prefix != prefix || ledgerOf(at) != ledger) {
                    ++group;
                    prefix = s.prefix;
                    ledger = ledgerOf(at);
                }
                int c = firstCandidate(at);
                bool known = false;
                for (;;) {
                    while (r < ranges.size() && (ranges.at(r).group < group ||
                                                 (ranges.at(r).group == group && ranges.at(r).to < c)))
                        ++r;
                    known = r < ranges.size() && ranges.at(r).group == group && ranges.at(r).from <= c;
                    if (!known || !taken.contains(EntryId(prefix, c)))
                        break;
                    ++c;
                }
                moveCursor(at, c);
                if (!known)
                    break;
                rows_[s.row].id = EntryId(prefix, c);
                moveCursor(at, c + 1);
            }
            if (at < end && firstCandidate(at) > kLastHundredths) {
                end_ = End::TooMany;
                return false;
            }
        }
        return true;
    }

    bool insert(Transaction &tx, qsizetype at, qsizetype end)
    {
        const qsizetype n = end - at;
        if (beforeChunk_) {
            QList<EntryRow> chunk;
            chunk.reserve(n);
            for (qsizetype i = at; i < end; ++i)
                chunk << rows_.at(sequence_.at(i).row);
            beforeChunk_(chunk);
        }
        QVariantList params;
        params.reserve(n * 7);
        for (qsizetype i = at; i < end; ++i)
            params += InsertParams(rows_.at(sequence_.at(i).row));
        if (!tx.write(Sql::EntryInsertRows(n), params).ok()) {
            end_ = End::Failed;
            return false;
        }
        return true;
    }

    QList<EntryRow> &rows_;
    const QList<ImportSlot> &sequence_;
    const EntryStore::BetweenChunks &between_;
    const EntryStore::BeforeChunk &beforeChunk_;
    End end_ = End::Failed;
    // Where the next id under the last prefix drawn from may be.
    QString cursorLedger_;
    QString cursorPrefix_;
    int cursorNext_ = 0;
};

// "1" when both rows are stored, "0" when not, "" when that cannot be read.
QString FindImported(const EntryRow &first, const EntryRow &last)
{
    QVariantList params;
    for (const EntryRow *r : {&first, &last})
        params << r->ledger << QString(QStringLiteral("%#") + r->ledger + QStringLiteral("#%")) << r->id
               << r->user << r->tm << r->item << r->amount << r->remark;
    const DbResult r = RunQuery(Sql::EntriesFind(2), params);
    if (!r.ok())
        return {};
    const QStringList ids = r.filled();
    return ids.contains(first.id) && ids.contains(last.id) ? QStringLiteral("1") : QStringLiteral("0");
}

}  // namespace

EntryStore::ImportOutcome EntryStore::importRows(QList<EntryRow> &rows, const BetweenChunks &between,
                                                 const BeforeChunk &beforeChunk)
{
    ImportOutcome out;
    for (EntryRow &r : rows)
        r.id.clear();
    if (rows.isEmpty()) {
        out.result = ImportOutcome::Result::Stored;
        return out;
    }
    const QList<ImportSlot> sequence = ImportOrder(rows);
    const auto notStored = [&rows, &out](ImportOutcome::Result result, DbOutcome failure,
                                         const QString &reason) {
        for (EntryRow &r : rows)
            r.id.clear();
        out.result = result;
        out.failure = failure;
        out.reason = reason;
        return out;
    };
    for (int attempt = 0;; ++attempt) {
        ImportRun run(rows, sequence, between, beforeChunk);
        const DbResult r = RunTransaction([&run](Transaction &tx) { return run(tx); });
        if (run.end() == ImportRun::End::Cancelled)
            return notStored(ImportOutcome::Result::Cancelled, DbOutcome::Ok, QString());
        if (run.end() == ImportRun::End::TooMany)
            return notStored(ImportOutcome::Result::Failed, DbOutcome::Refused, kImportTooMany);
        bool stored = r.ok() && run.end() == ImportRun::End::Done;
        if (!stored && run.end() == ImportRun::End::Done && r.outcome == DbOutcome::Lost) {
            // The commit went out and its answer never came.
            const QString found =
                FindImported(rows.at(sequence.constFirst().row), rows.at(sequence.constLast().row));
            if (found.isEmpty())
                return notStored(ImportOutcome::Result::Failed, DbOutcome::Lost, kImportUnknown);
            stored = found == QLatin1String("1");
        }
        if (stored) {
            noteLedgerChange();
            out.result = ImportOutcome::Result::Stored;
            out.stored = rows.size();
            return out;
        }
        if (r.outcome == DbOutcome::Duplicate) {
            // Another client took an id after it was probed.
            if (attempt == 0)
                continue;
            return notStored(ImportOutcome::Result::Failed, DbOutcome::Duplicate, kImportRefused);
        }
        return notStored(ImportOutcome::Result::Failed, r.outcome, r.error);
    }
}
