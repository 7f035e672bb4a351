#pragma once

#include <QDateTime>
#include <QString>

struct AppState;

// Copies of the embedded database file, made with SQLite's online backup on a
// connection of their own, so that the copy is consistent while the program
// (or another one sharing the file) goes on writing. Files 0600 in a folder
// 0700.

// Copies kept when nothing is configured.
constexpr int DefaultBackupKeep = 14;

// The folder the daily copies go to: the configured one, or backups/ beside
// the data file.
QString BackupFolder(const AppState &a);
// "qingbu-2027-01-04-<host>-<pid>.sqlite": several programs may share one
// data file, each writes copies of its own.
QString BackupFileName(const QDateTime &now);
// Copies the SQLite file source to target (replaced when it exists); "" on
// success, else the reason. The copy keeps a rollback journal: a file of its
// own, with no log beside it. Never to be called inside a gateway call.
QString CopySqliteFile(const QString &source, const QString &target);
// Removes the oldest copies of the daily naming in folder beyond keep; other
// files are left alone.
void PruneBackups(const QString &folder, int keep);

// What the daily copy did; message is to be shown to the user ("" = nothing
// to say: at most one message a day).
struct DailyBackupResult {
    bool made = false;
    QString file;
    QString message;
};
// At a ledger's opening: the first opening of the day (local clock) with the
// SQLite backend copies the file. A failure is tried again at the next
// opening but told once a day only.
DailyBackupResult DailyBackup(AppState &a);
