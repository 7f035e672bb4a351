#pragma once

#include <QDateTime>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <map>
#include <memory>

class QObject;
class PinyinReader;
class PgLink;
class QTimer;

// Hooks the desktop layer installs at start-up so that code without widgets
// can still show the busy pointer, open a link, read the clock and keep the
// windows painted while the server is awaited.
struct PlatformHooks {
    std::function<void(bool)> setBusy;               // busy pointer on / off
    std::function<void(const QString &)> shellOpen;  // hand a URL to the desktop
    std::function<QDateTime()> now;                  // local clock; empty = the system clock
    // Runs during a wait for the server inside a gateway call, every slice
    // of some 20 ms (waitedMs since the wait began; see ServerWait.h): lets
    // the desktop handle its pending events and show the wait; true when the
    // user asked to end it.
    std::function<bool(qint64 waitedMs)> waiting;
    // The wait that called `waiting` is over (answered, failed or ended).
    std::function<void()> waitOver;
    // Whether input to receiver passes while a call holds input back (the
    // wait window's own).
    std::function<bool(QObject *receiver)> takesInput;
    // Whether the damaged-file message may offer a restore from a copy (the
    // embedded file, no one logged in or an operator with position 1), and
    // the restore it then starts, from the event loop once the failed
    // action has ended.
    std::function<bool()> restoreAllowed;
    std::function<void()> restore;
};

// State of the desktop layer: settings location, keychain switch, test
// script, busy pointer, forced tray availability.
struct PlatformState {
    QString settingsFolder;  // "" = the user's configuration folder
    QString secretFolder;    // "" = the user's data folder
    bool keychain = true;
    int keychainTimeoutMs = 3000;  // a keychain slower than this counts as none
    int keychainJobsPending = 0;   // jobs started and not yet answered
    void *script = nullptr;        // the test script in force
    bool busy = false;
    int forcedTray = -1;
    QString gridFontFamily;  // the text grids' face, chosen at first use
};

// Where the database lives and how to reach it; filled from the deployment
// configuration at start-up.
struct DbConfig {
    QString backend = QStringLiteral("sqlite");  // sqlite | odbc | postgresql
    QString sqliteFile;                          // for sqlite
    // The file's write-ahead log where its folder allows one (SqliteJournal.h);
    // off, the file keeps the journal it has (benchmarks compare the two).
    bool sqliteWal = true;
    QString odbcDriver = QStringLiteral("SQL Server");
    QString odbcConnectString;  // full "DRIVER=...;" string overriding the built one (tests)
    int idleCheckMs = 30000;    // after this long unused, the first read gets a short deadline
    int idleCloseMs = 300000;   // ... and closed after this long unused (0: kept open)
    QString odbcExtra;          // the administrator's extra ODBC attributes
    // Every gateway call must be answered within this time (a retry on a new
    // connection included); a statement still unanswered then is given up.
    int statementTimeoutMs = 20000;
    // Encryption of the server connection: "require", "verify-full", "prefer"
    // or "off"; "" takes the default for the host (require, prefer on a
    // loopback host). tlsCa: the certificate authority file for verify-full
    // ("" = the system's bundle).
    QString tls;
    QString tlsCa;
    // The daily copies of the SQLite file: their folder ("" = backups/ beside
    // the file) and how many are kept (0: none made).
    QString backupFolder;
    int backupKeep = 14;
};

// How the gateway's last call ended. A caller that wrote must tell an answer
// that never came (the row may be stored) from a refusal (nothing stored).
enum class DbOutcome {
    Ok,         // the server answered and accepted
    NotSent,    // no connection could be had: nothing reached the server
    Lost,       // sent, but the answer never came (connection gone, deadline hit)
    Duplicate,  // refused by a unique key: another row holds the key
    Refused,    // any other error the server answered with
    Corrupt,    // the embedded database file is damaged
};

// The one process-wide state record.
struct AppState {
    QString ProductTitle;
    QString VersionText;
    QString AppFolder;
    QString SettingsKey;
    QString ServerAddress;
    QString DatabaseName;
    QString DbUserId;
    QString DbPassword;
    DbConfig Db;
    // The gateway's pooled connection: digest of the settings it was opened
    // with, and when it was last used (steady clock, ms).
    QByteArray DbPoolKey;
    qint64 DbPoolLastUse = 0;
    // The SQLite file it has open (SqliteFileIdentity): another file under
    // the same name is opened anew.
    QString DbSqliteFileId;
    // The pooled connection itself when the backend is PostgreSQL (the
    // others are held in Qt's connection registry).
    std::unique_ptr<PgLink> DbPg;
    // Statements the gateway has sent to the server, transaction control
    // and connection checks included (read by tests and benchmarks).
    qint64 DbStatementsSent = 0;
    // Closes the pooled connection after Db.idleCloseMs without use.
    QPointer<QTimer> DbIdleTimer;
    // Gateway calls running now (more than one only when one was refused
    // from inside another), and the filter that holds input back meanwhile.
    int DbCallDepth = 0;
    QPointer<QObject> DbInputHold;
    // The user ended a wait of the running call: it sends nothing more.
    bool DbCallCancelled = false;
    // When (steady clock, ms) the desktop last handled its events during the
    // running call's waits for the server; the call's start at first.
    qint64 DbWaitTickMs = 0;
    // How the last gateway call ended (its result says the same).
    DbOutcome DbLastOutcome = DbOutcome::Ok;
    // The driver's words for the last failure ("" after a success).
    QString DbLastError;
    // Until when (steady clock, ms) the call in progress waits for a locked
    // SQLite file.
    qint64 DbBusyUntilMs = 0;
    // An SQLite file found damaged (checked when first opened and on every
    // failure): nothing more is written to it. DbCheckedFile is the file the
    // opening check last passed.
    QString DbCorruptFile;
    QString DbCorruptText;
    QString DbCheckedFile;
    // Whether the open SQLite file holds the item index in the journal's
    // order (IX_Zhang_ItemRows), which its journal by item streams from.
    bool DbItemRowsIndex = false;
    // The day (local clock) the daily copy was made, and the day its failure
    // was last told.
    QDate BackupDay;
    QDate BackupFailDay;

    // Lines of the deployment files that were refused, and files not read;
    // shown once the program has started.
    QStringList ConfigProblems;
    // The connection settings themselves were refused (an unknown tls value,
    // a tls_ca file that cannot be read): the gateway then sends nothing, so
    // that no connection goes out weaker than configured.
    bool DbConfigRefused = false;
    // The user's own deployment file (the --config file when one is named),
    // which the server settings are written to, and the keys set by QINGBU_*
    // variables ("database/server" -> "QINGBU_SERVER"), which win over it.
    QString UserConfigFile;
    QMap<QString, QString> ConfigVariables;

    QString VendorWebPage;     // the vendor's web page address
    QStringList AboutLines;    // contact lines for the about box
    QString VendorHotline;     // hotline shown on the ledger-management screen
    QStringList ProductLines;  // product lines shown on the ledger-management screen

    QString LedgerId;
    QString LedgerName;
    QString ItemWord;
    QString QtyWord;
    QString OperatorName;
    QString LedgerMsg;
    QString Permissions;
    int AutoOpen = 0;

    QString ServerDate;
    int ServerDateDay = 0;
    QDate ServerDateLocal;  // local date of the fetch: a day number alone repeats a month later

    QString DialogReply;

    // Moved on by the journal's one writer (EntryStore) after every write it
    // got stored: a window showing figures read earlier compares it with the
    // value it saw then, whichever window wrote.
    quint64 LedgerChanges = 0;
    // When the last of those writes was stored (local clock; invalid: none yet).
    QDateTime LedgerChangedAt;

    PlatformHooks Hooks;
    PlatformState Platform;

    // Window singletons, created on first use and dropped when a window is
    // closed (so that its next show starts from its design state).
    std::map<QString, std::unique_ptr<QObject>> Windows;

    // The pinyin reader of the item boxes, created on first use (its
    // transliterator takes about 100 ms to build).
    std::unique_ptr<PinyinReader> Pinyin;

    AppState() = default;
    AppState(const AppState &) = delete;
    AppState &operator=(const AppState &) = delete;
    ~AppState();
};

// The single instance.
AppState &App();

// Permission test: position k (1..16) is "1"; a missing position counts as "1".
bool HasRight(const QString &permissions, int k);
// The operator window's caption of right k (1..16; "" for 15).
QString RightCaption(int k);
// The flags as read from the server, filled up with "1" to 16 positions.
QString PadPermissions(const QString &flags);
inline bool HasRight(int k)
{
    return HasRight(App().Permissions, k);
}
