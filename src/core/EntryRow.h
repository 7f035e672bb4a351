#pragma once

#include <QString>

// One journal row as the program writes it into Zhang (see EntryStore).
struct EntryRow {
    QString ledger;
    QString user;
    QString tm;
    QString id;  // the id it is (to be) stored under
    QString item;
    double amount = 0;
    QString remark;
};
