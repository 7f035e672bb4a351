#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <functional>
#include <optional>

#include "core/AppState.h"
#include "core/EntryRow.h"
#include "core/Gateway.h"

// ---- entry ids ----
// A new entry's id: the letter of its year (the year's number minus 1948),
// month and day, then seven digits: hundredths of a second since midnight.
QString EntryIdPrefix(const QString &date);  // yyyy-mm-dd
QString EntryIdPrefix(int year, const QString &month, const QString &day);
// Hundredths of a second since midnight, rounded.
int HundredthsOfDay(const QTime &t);
// Prefix followed by seven zero-padded digits.
QString EntryId(const QString &prefix, int hundredths);
// The seven digits of an id under `prefix`; -1 for an id under another.
int HundredthsOfId(const QString &id, const QString &prefix);

// ---- markers ----
// Written into ZBID of a deleted entry, and of an entry replaced by a
// correction (which starts with the replacement's id): who or what, "#",
// ledger, "#", date and time.
QString DeletionMarker(const QString &operatorName, const QString &ledgerId, const QString &date,
                       const QString &time);
QString CorrectionMarker(const QString &newId, const QString &ledgerId, const QString &date,
                         const QString &time);

// The one writer of journal rows (Zhang). A new row gets the first free id
// from where its writer starts looking (the quick entry at the clock's moment
// and after its last row, the editor at its boxes' time): a probe of the ids the ledger's rows (live or
// marked) hold, then the write. When another client took the id meanwhile, the next try picks at random among
// the following free ids, so that clients racing for the same moment part ways, for up to IdContentionMs.
// After a write whose answer never came the row is looked for instead of being written again; when even that
// look fails, the row is remembered and the next save of the same entry looks for it first. One object per
// window that writes: it keeps that window's last row and the row still to be confirmed.
class EntryStore {
public:
    enum class Result {
        Stored,       // written, under `id`
        Refused,      // not written, for `refusal`
        Failed,       // the server failed (`failure`); see awaitingCheck()
        FoundStored,  // the answer was lost, but the row is there, under `id`
    };
    enum class Refusal { None, IdsTaken, OldRowGone, NothingToWithdraw };
    struct Outcome {
        Result result = Result::Failed;
        QString id;
        Refusal refusal = Refusal::None;
        DbOutcome failure = DbOutcome::Ok;
        // Why it was refused, or the driver's words for the failure.
        QString reason;
        // Of a removal: how many of its entries another client had removed
        // already (the others are marked now).
        int gone = 0;
        bool stored() const { return result == Result::Stored || result == Result::FoundStored; }
    };

    // One probe covers the ids of a minute, so that a burst of saves that
    // runs ahead of the clock still finds a free id with one statement.
    static constexpr int ProbeSpan = 6000;
    // How long a save goes on while other clients keep taking the ids it tries.
    static constexpr int IdContentionMs = 10000;

    // timeTyped: the time of the writer's rows is part of the entry as typed
    // (the editor's boxes), not the clock's at the save: an entry pressed
    // again is the same one only at the same time.
    explicit EntryStore(bool timeTyped = false) : timeTyped_(timeTyped) {}

    // Runs just before each write (tests let a rival client in).
    using BeforeWrite = std::function<void()>;

    // Stores `row` under a new id from `prefix` + `from` on; row.id is the id
    // tried last.
    Outcome add(EntryRow &row, const QString &prefix, int from, const BeforeWrite &beforeWrite = {});
    // Marks the live entry oldId of row.ledger as replaced and stores `row`
    // under a new id, in one transaction: both or nothing. Refused with
    // OldRowGone when another client removed the old entry meanwhile.
    Outcome correct(const QString &oldId, EntryRow &row, const QString &prefix, int from,
                    const BeforeWrite &beforeWrite = {});
    // Marks the live entries among ids as deleted by operatorName, under one
    // marker stamped now, all or none: one statement on PostgreSQL whatever
    // their number, chunks in one transaction elsewhere. Empty and repeated
    // ids are passed over; ids another client removed meanwhile are counted
    // in `gone`, and the rest is still marked. After an answer that never
    // came the marks are looked for: found, the removal is done.
    static Outcome remove(const QString &ledger, const QStringList &ids, const QString &operatorName);
    // Stores rows moved in from another database as they are: ids and ZBID
    // (the ledger, or the marker of a removed or replaced row) kept, no id
    // probed. `first` runs before them in the same transaction, all or none;
    // each insert carries up to rowsPerStatement rows.
    static DbResult moveIn(const QList<Statement> &first, const QList<EntryRow> &rows, int rowsPerStatement);
    // What an import did: all rows stored, or none.
    struct ImportOutcome {
        enum class Result { Stored, Cancelled, Failed } result = Result::Failed;
        qint64 stored = 0;  // rows stored (0 unless Stored)
        DbOutcome failure = DbOutcome::Ok;
        QString reason;  // the message to show when not stored
    };
    // Called between chunks with the rows written so far (not yet kept);
    // returns false to stop, after which nothing is kept. It runs inside the
    // import's gateway call: a gateway call from there is refused, and the
    // user's input is held back as in any call but for the receivers the
    // desktop's takesInput hook lets through. After a retry the count starts
    // again.
    using BetweenChunks = std::function<bool(qint64 written)>;
    // Runs just before each chunk's insert with its rows, ids drawn (tests
    // let a rival client in).
    using BeforeChunk = std::function<void(const QList<EntryRow> &chunk)>;
    // Stores rows read in from a file as new entries, in one transaction:
    // all or none. Each row's id is the first free one from its own time
    // (row.tm) on, the rows taken in time order and rows of the same time in
    // list order, so that these get consecutive free ids; the ids of a chunk
    // are drawn from one probe of the ranges it needs. A key refusal (another
    // client stored an id meanwhile) rolls the import back and it is tried
    // once more with fresh ids. After a commit whose answer never came the
    // first and last rows are looked for. row.id holds the stored id
    // afterwards ("" when not stored). Rows kept move AppState::LedgerChanges
    // on (noteLedgerChange), as every write here does.
    static ImportOutcome importRows(QList<EntryRow> &rows, const BetweenChunks &between = {},
                                    const BeforeChunk &beforeChunk = {});
    // Marks the last row this writer stored as deleted by operatorName, with
    // the deletion marker of remove(). Refused with OldRowGone, nothing
    // changed, when that row was corrected or removed by anyone meanwhile;
    // after either the writer has no last row. After a failure it keeps it.
    Outcome withdrawLast(const QString &operatorName);

    // Every write above that stored or marked a row calls this (and so must
    // any other writer of journal rows): see AppState::LedgerChanges.
    static void noteLedgerChange();

    // The last row this writer stored or found stored.
    const std::optional<EntryRow> &last() const { return last_; }
    // A row was sent, its answer lost and its check failed as well.
    bool awaitingCheck() const { return unconfirmed_.has_value(); }

private:
    using Write = std::function<DbResult(const EntryRow &row)>;
    // replaced: the live entry a correction replaces ("" for a new entry),
    // looked for with the first probe.
    Outcome write(EntryRow &row, const QString &prefix, int from, const BeforeWrite &beforeWrite,
                  const Write &statement, const QString &replaced = QString());
    std::optional<Outcome> earlierPress(EntryRow &row);
    Outcome afterLostAnswer(EntryRow &row);
    Outcome stored(const EntryRow &row, Result result);
    bool sameEntry(const EntryRow &a, const EntryRow &b) const;

    bool timeTyped_;
    std::optional<EntryRow> last_;
    std::optional<EntryRow> unconfirmed_;
};
