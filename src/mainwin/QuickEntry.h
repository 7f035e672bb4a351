#pragma once

#include <QString>
#include <QTime>
#include <functional>
#include <optional>

#include "core/EntryRow.h"
#include "journal/JournalLogic.h"

// The rules of a quick entry on the bookkeeping screen: the automatic sign,
// the checks and the scan of the quantity text, the entry id and the insert.
namespace QuickEntry {

// The quantity box takes its sign, and names and remarks their hyphens, as
// the entry editor's do.
using Journal::AutoSign;
using Journal::CollapseHyphens;

// What the quantity text holds: the number as typed (sign, digits and every
// point up to the first other character), its value and the remark.
struct Scan {
    QString numberText;
    double amount = 0;
    QString remark;
    // False when the digits stand for a number no double holds (hundreds of
    // digits): such a text is no quantity.
    bool representable = true;
};
Scan ScanQuantity(const QString &text);

enum class Failure { None, NoRight, NoItem, AllItems, TooShort, NotNumber, OnlyDecreases, OnlyIncreases };

struct Checked {
    Failure failure = Failure::None;
    QString item;  // cleaned, hyphens collapsed (once the item was looked at)
    Scan scan;
};
// Every check of a save in its order. `item` and `qty` are already cleaned.
Checked Check(const QString &item, const QString &qty, const QString &permissions, const QString &itemWord);

struct Message {
    QString text;
    QString title;
};
// The message of a failed check; `qtyCaption` is the caption of the quantity
// box (the quantity word followed by "增减").
Message MessageOf(Failure f, const QString &itemWord, const QString &qtyCaption, const QString &qtyWord);

// ---- entry ids ----
// The letter of the year (its number minus 1948) and the month and day of a
// date yyyy-mm-dd.
QString IdPrefix(const QString &serverDate);
// Hundredths of a second since midnight, rounded.
int HundredthsOfDay(const QTime &t);
// Prefix followed by seven zero-padded digits.
QString EntryId(const QString &prefix, int hundredths);

// ---- storing ----
// One probe covers the ids of a minute, so that a burst of saves that runs
// ahead of the clock still finds a free id with one statement.
inline constexpr int ProbeSpan = 6000;

using Row = EntryRow;

// What one client keeps between its saves.
struct SaveState {
    // Its last stored id: a later entry gets a later id.
    QString lastId;
    // A row whose insert was sent but never answered, and whose check could
    // not run either: the next press of the same entry looks for it first.
    std::optional<Row> unconfirmed;
};

// Stores the row under a free id from `prefix` + `hundredths` on (and after
// the client's last id): a probe of the ids rows of the ledger (live or
// marked) hold, then the insert. When another client took the id meanwhile,
// the next try picks at random among the following free ids, so that clients
// racing for the same moment part ways, until IdContentionMs have passed. After
// an answer that never came the row is looked for instead of being stored a
// second time. "OK" or "".
// `beforeInsert` runs just before each insert (tests let a rival client in).
QString Store(Row &row, const QString &prefix, int hundredths, const std::function<void()> &beforeInsert = {},
              SaveState *state = nullptr);

}  // namespace QuickEntry
