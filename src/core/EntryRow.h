#pragma once

#include <QString>
#include <QVariantList>

// One journal row as the program writes it into Zhang.
struct EntryRow {
    QString ledger;
    QString user;
    QString tm;
    QString id;  // the id it is (to be) stored under
    QString item;
    double amount = 0;
    QString remark;
};

// The values of the insert statement, in its order.
QVariantList EntryInsertParams(const EntryRow &row);

// Whether this very row (every column as written) is stored, also when
// another client has removed it since: "1" when it is, "0" when not, "" when
// the check itself failed. After a write whose answer
// never came, this tells a stored row from one the server never got.
QString FindEntry(const EntryRow &row);

// The same entry typed again: ledger, operator, item, quantity and remark
// (the time and the id are the save's own).
bool SameEntry(const EntryRow &a, const EntryRow &b);

// How long a save goes on while other clients keep taking the ids it tries.
inline constexpr int IdContentionMs = 10000;
