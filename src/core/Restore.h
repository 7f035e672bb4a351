#pragma once

#include <QList>
#include <QString>

struct AppState;

// Putting a copy of the embedded database file back in its place. One file
// holds every ledger of the computer, so a restore replaces all of them.

struct RestoreLedger {
    QString id;
    QString name;
    bool operator==(const RestoreLedger &) const = default;
};

// What the chosen file holds, looked at before anything is touched.
struct RestoreCheck {
    QString refusal;  // "" when the file may be restored, else the message
    QList<RestoreLedger> backupLedgers;
    QList<RestoreLedger> currentLedgers;
};

// Checks backup (sound pages, the program's tables and columns, at least one
// ledger) and lists the ledgers in it and in current.
RestoreCheck CheckRestoreFile(const QString &backup, const QString &current);
// The question before replacing: every ledger of the current file.
QString RestoreQuestion(const RestoreCheck &check);

struct RestoreResult {
    bool ok = false;
    QString message;
    QString keptCopy;  // the current file as it was before, "" when none
};
// Keeps the current file as before-restore-<date-time>.sqlite in the backup
// folder, closes the connection and puts backup in its place. Never to be
// called inside a gateway call. The file is checked again first.
RestoreResult RestoreSqliteFile(AppState &a, const QString &backup);
