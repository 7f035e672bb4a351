#pragma once

#include <QString>
#include <QTime>
#include <functional>

#include "core/EntryRow.h"
#include "core/EntryRules.h"
#include "core/EntryStore.h"

// A quick entry on the bookkeeping screen: the rules it shares with the entry
// editor (the automatic sign, the checks and the scan of the quantity text)
// and its save, from the clock's moment on.
namespace QuickEntry {

using EntryRules::AutoSign;
using EntryRules::Checked;
using EntryRules::CollapseHyphens;
using EntryRules::Failure;
using EntryRules::Message;
using EntryRules::MessageOf;
using EntryRules::Scan;
using EntryRules::ScanQuantity;
// Every check of a save in its order. `item` and `qty` are already cleaned.
inline constexpr auto &Check = EntryRules::CheckLine;

// ---- entry ids ----
inline QString IdPrefix(const QString &serverDate)
{
    return EntryIdPrefix(serverDate);
}
using ::EntryId;
using ::HundredthsOfDay;
inline constexpr int ProbeSpan = EntryStore::ProbeSpan;

using Row = EntryRow;

// Stores the row through `store` (one of its own when null) under a free id
// from `prefix` + `hundredths` on, and after the store's last row. "OK" or "".
// `beforeInsert` runs just before each insert (tests let a rival client in).
QString Store(Row &row, const QString &prefix, int hundredths, const std::function<void()> &beforeInsert = {},
              EntryStore *store = nullptr);

// ---- taking the last entry back ----
// The question before the last entry is taken back: the entry follows it
// with the journal's columns and values (operator, time, item, increase or
// decrease, remark when there is one).
QString WithdrawQuestion(const Row &row, const QString &itemWord);
// When the entry was corrected or removed before it could be taken back.
QString WithdrawRefused();
// When this login has saved nothing (or took its last entry back already).
QString NothingToWithdraw();

}  // namespace QuickEntry
