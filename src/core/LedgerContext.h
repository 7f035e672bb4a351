#pragma once

#include <QString>

// The ledger a piece of logic works on and who works in it, handed in by the
// window that asks, so that the logic reads no global state.
struct LedgerContext {
    QString ledgerId;
    QString operatorName;
    QString permissions;  // position k is "1" when right k is granted
    // Right k (1 to 16); a missing position counts as granted.
    bool granted(int k) const;
};

// The ledger open in the main window and the operator logged in.
LedgerContext CurrentLedger();

// A period of entry times, both ends included, "yyyy-mm-dd HH:MM" as the
// journal's times are compared.
struct Period {
    QString from;
    QString to;
    bool operator==(const Period &) const = default;
};
