#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>

// Moving a whole ledger between databases: its ZbLst row, its operators with
// their hashes and rights, and every journal row, live or marked, go into a
// small SQLite file of their own, and from there into the configured
// database in one transaction.

// What a ledger holds, as compared before and after a move.
struct LedgerFigures {
    qint64 live = 0;             // entries under the ledger's id
    qint64 removed = 0;          // rows whose marker names it (removed or replaced)
    qint64 operators = 0;        // its UsrLst rows
    QMap<QString, double> sums;  // per item, the sum of the live quantities
    bool operator==(const LedgerFigures &o) const;
    // "在用 n 条，已删除或已更正 n 条，操作员 n 位，物品 n 种"
    QString describe() const;
};

struct LedgerMoveResult {
    bool ok = false;
    bool stored = false;  // the import was written (ok: and its figures agree)
    QString ledger;       // the ledger's id and name, once read
    QString name;
    QString message;       // one line: why it was refused or failed; what was done
    LedgerFigures source;  // the file's (import) or the database's (export)
    LedgerFigures target;  // the database's after the import
};

// The stamp a ledger file carries in qingbu_export.format.
inline constexpr char LedgerFileFormat[] = "qingbu-ledger";
inline constexpr int LedgerFileVersion = 1;

// "<id>-2027-01-04.qingbu": the name offered for a ledger's file.
QString LedgerFileName(const QString &id, const QDateTime &now);
// Writes ledger `id` of the configured database into a new file; an
// existing file is never overwritten.
LedgerMoveResult ExportLedger(const QString &id, const QString &file);
// Reads a ledger file into the configured database, all or nothing; refused
// when the ledger is there already. Compares the figures afterwards.
LedgerMoveResult ImportLedger(const QString &file);
