/*
 * Carries one ledger, with its operators and entries, from the server database into a SQLite file
 * and from such a file back into a server database. The gateway serves the server side and
 * LedgerFile the file side; Figures counts both through whichever query function it is handed, so
 * the two counts come from the same statements. Export reads the server before it creates the
 * file. Import reads the file to its end and closes it, looks whether the id is taken, writes,
 * then counts the server again and compares.
 */
#include "core/LedgerMove.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <cmath>
#include <functional>

#include "core/AppState.h"
#include "core/EntryStore.h"
#include "core/Gateway.h"
#include "core/Sql.h"

namespace {
using Rows = QList<QStringList>;
using Query = std::function<bool(const QString &sql, const QVariantList &params, Rows &rows)>;

// The first table is the stamp ImportLedger checks before it reads the others. Import accepts only
// a version equal to LedgerFileVersion, so a changed layout is told apart only if that number
// changes too. Zhang has no key, so entries that are equal in every column are all kept.
const QString ExportSchema[] = {
    QStringLiteral("CREATE TABLE qingbu_export (format TEXT, version INTEGER, ledger TEXT, made TEXT)"),
    QStringLiteral(
        "CREATE TABLE ZbLst (ZBid TEXT NOT NULL PRIMARY KEY, ZbNm TEXT, Item TEXT, SL TEXT, Bz TEXT, "
        "BgDate TEXT, NdDate TEXT, MB TEXT, SalesMan TEXT, Msg TEXT, Cmd TEXT, GongGao TEXT)"),
    QStringLiteral("CREATE TABLE UsrLst (ZBID TEXT NOT NULL, Usr TEXT NOT NULL, PWD TEXT, QX TEXT, "
                   "PRIMARY KEY (ZBID, Usr))"),
    QStringLiteral(
        "CREATE TABLE Zhang (ZBID TEXT NOT NULL, USR TEXT, TM TEXT, ID TEXT, ITEM TEXT, SL REAL, BZ TEXT)"),
};

// Rows per insert: within SQLite's 999 and SQL Server's 2,100 parameters;
// PostgreSQL takes 65,535.
int RowsPerInsert(int columns)
{
    const int limit = CurrentDialect().name == QLatin1String("postgresql")  ? 65535
                      : CurrentDialect().name == QLatin1String("sqlserver") ? 2100
                                                                            : 999;
    // With 7 columns SQLite gets 998 / 7 = 142 rows and SQL Server 2099 / 7 = 299; PostgreSQL
    // would allow 9362 and is held to 1000.
    return qMin(1000, (limit - 1) / columns);
}

QString MarkerPattern(const QString &ledger)
{
    // As a LIKE pattern this finds too much: "_" or "%" in the id act as wildcards, and the id may
    // stand in another field. Whoever uses it has to pass the rows through MarkerNames.
    return QStringLiteral("%#") + ledger + QStringLiteral("#%");
}

// Whether a marked ZBID names `ledger` (the second field from the right: an
// operator's name may hold "#").
bool MarkerNames(const QString &zbid, const QString &ledger)
{
    // "Li#1#L7#x" splits into four parts and the second from the right is "L7", although the name
    // before it holds a "#". A plain id without marks gives fewer than three parts and never
    // matches.
    const QStringList parts = zbid.split(QLatin1Char('#'));
    return parts.size() >= 3 && parts.at(parts.size() - 2) == ledger;
}

// A connection of its own to a ledger file, closed and dropped with it.
class LedgerFile {
public:
    // Qt registers connections by name for the whole program, so the random part keeps two files
    // open at the same time apart.
    explicit LedgerFile(const QString &path)
        : name_(QStringLiteral("qingbu-ledger-file-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        // SQLite creates a missing file here. Export relies on that; import has to test for the
        // file first.
        open_ = db.open();
        if (!open_)
            error_ = db.lastError().text();
    }
    ~LedgerFile()
    {
        {
            // The inner block ends this handle before removeDatabase, which must not run while a
            // handle or query still uses the connection.
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    // A copy would share the name, and the first of the two destroyed would take the connection
    // from the other.
    LedgerFile(const LedgerFile &) = delete;
    LedgerFile &operator=(const LedgerFile &) = delete;

    bool isOpen() const { return open_; }
    const QString &error() const { return error_; }
    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }

    // Prepares, binds and runs q; the driver's words in error() on failure.
    bool run(QSqlQuery &q, const QString &sql, const QVariantList &params)
    {
        // A success does not clear error_: it holds the last failure that went through here, and
        // stays empty if there was none.
        if (!q.prepare(sql)) {
            error_ = q.lastError().text();
            return false;
        }
        for (const QVariant &v : params)
            q.addBindValue(v);
        if (!q.exec()) {
            error_ = q.lastError().text();
            return false;
        }
        return true;
    }

    bool exec(const QString &sql, const QVariantList &params = {})
    {
        QSqlQuery q(db());
        return run(q, sql, params);
    }
    bool rows(const QString &sql, const QVariantList &params, Rows &out)
    {
        QSqlQuery q(db());
        // Has to be set before the statement runs. One pass is enough, since each row is copied
        // out, and Qt need not cache the result.
        q.setForwardOnly(true);
        q.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
        if (!run(q, sql, params))
            return false;
        const int n = q.record().count();
        while (q.next()) {
            QStringList row;
            row.reserve(n);
            for (int i = 0; i < n; ++i)
                row << q.value(i).toString();
            out << row;
        }
        return true;
    }

private:
    QString name_;
    bool open_ = false;
    QString error_;
};

// Returns false as soon as one query fails and leaves out untouched then; otherwise out is
// replaced whole.
bool Figures(const QString &ledger, const Query &query, LedgerFigures &out)
{
    Rows sums, marked, ops;
    if (!query(Sql::LedgerItemSums, {ledger}, sums) ||
        !query(QStringLiteral("SELECT ZBID FROM Zhang WHERE ZBID LIKE ?"), {MarkerPattern(ledger)}, marked) ||
        !query(Sql::OperatorRowsAll, {ledger}, ops))
        return false;
    out = LedgerFigures();
    for (const QStringList &r : sums) {
        out.live += r.value(1).toLongLong();
        // Added rather than assigned, so that an item returned in more than one row still ends
        // with its full sum.
        out.sums[r.value(0)] += r.value(2).toDouble();
    }
    for (const QStringList &r : marked)
        out.removed += MarkerNames(r.value(0), ledger) ? 1 : 0;
    out.operators = ops.size();
    return true;
}

// On failure the driver's words are not returned here; callers take them from App().DbLastError.
bool GatewayQuery(const QString &sql, const QVariantList &params, Rows &rows)
{
    const DbResult r = RunQuery(sql, params);
    rows = r.rows;
    return r.ok();
}

// A call's deadline long enough for a whole ledger, restored afterwards.
class LongCalls {
public:
    // The timeout is shared state, so it applies to every gateway call while the object lives.
    // 30000 becomes 600000, a configured 900000 stays. The destructor restores it on the early
    // returns as well.
    LongCalls() : saved_(App().Db.statementTimeoutMs) { App().Db.statementTimeoutMs = qMax(saved_, 600000); }
    ~LongCalls() { App().Db.statementTimeoutMs = saved_; }
    LongCalls(const LongCalls &) = delete;
    LongCalls &operator=(const LongCalls &) = delete;

private:
    int saved_;
};

QVariant Text(const QString &s)
{
    return QVariant(s);
}
}  // namespace

bool LedgerFigures::operator==(const LedgerFigures &o) const
{
    // Equal key lists are required first, so the lookup by key below always finds a sum to
    // compare.
    if (live != o.live || removed != o.removed || operators != o.operators || sums.keys() != o.sums.keys())
        return false;
    for (auto it = sums.cbegin(); it != sums.cend(); ++it) {
        const double a = it.value(), b = o.sums.value(it.key());
        // Sums of doubles vary with the order of adding, so the tolerance grows with the size:
        // 2,000,000 may differ by about 2, while sums below 1 may differ by 0.000001.
        if (std::fabs(a - b) > 1e-6 * qMax(1.0, qMax(std::fabs(a), std::fabs(b))))
            return false;
    }
    return true;
}

QString LedgerFigures::describe() const
{
    return QStringLiteral("在用 %1 条，已删除或已更正 %2 条，操作员 %3 位，物品 %4 种")
        .arg(live)
        .arg(removed)
        .arg(operators)
        .arg(sums.size());
}

QString LedgerFileName(const QString &id, const QDateTime &now)
{
    // An id is a phone number, an address or a name: nothing in it may
    // lead out of the folder the dialog starts in.
    QString safe = id;
    for (QChar &c : safe)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') || c.unicode() < 32)
            c = QLatin1Char('_');
    // An id "../x" has become ".._x" by now and ends as "_.._x", so the name neither is hidden nor
    // begins with dots.
    if (safe.startsWith(QLatin1Char('.')))
        safe.prepend(QLatin1Char('_'));
    return safe + now.toString(QStringLiteral("-yyyy-MM-dd")) + QStringLiteral(".qingbu");
}

LedgerMoveResult ExportLedger(const QString &id, const QString &file)
{
    LedgerMoveResult out;
    // exists() follows a link and is false when its target is gone, so a dangling link needs the
    // second test.
    if (QFileInfo::exists(file) || QFileInfo(file).isSymLink()) {
        out.message = QStringLiteral("文件 %1 已存在，未导出。").arg(file);
        return out;
    }
    const LongCalls longCalls;
    const DbResult ledger = RunQuery(Sql::LedgerRowAll, {id});
    if (!ledger.ok()) {
        out.message = QStringLiteral("读取账本失败：%1").arg(ledger.error);
        return out;
    }
    if (ledger.count() == 0) {
        out.message = QStringLiteral("数据库中没有账本 %1，未导出。").arg(id);
        return out;
    }
    const DbResult ops = RunQuery(Sql::OperatorRowsAll, {id});
    // The pattern brings in the marked entries besides those under the plain id; surplus rows are
    // dropped in the loop below.
    const DbResult entries = RunQuery(Sql::LedgerAllEntries, {id, MarkerPattern(id)});
    if (!ops.ok() || !entries.ok()) {
        out.message = QStringLiteral("读取账本失败：%1").arg(ops.ok() ? entries.error : ops.error);
        return out;
    }
    if (!Figures(id, GatewayQuery, out.source)) {
        out.message = QStringLiteral("读取账本失败：%1").arg(App().DbLastError);
        return out;
    }

    // Declared outside the block so that the file is already closed when a failed export is
    // removed; Windows refuses to delete an open one.
    bool written = false;
    {
        LedgerFile f(file);
        if (!f.isOpen()) {
            out.message = QStringLiteral("文件 %1 无法写入：%2").arg(file, f.error());
            return out;
        }
        // From here ok carries the first failure along: once it is false, no further statement is
        // sent. One transaction also spares SQLite a disk sync per row.
        bool ok = f.exec(QStringLiteral("BEGIN"));
        for (const QString &sql : ExportSchema)
            ok = ok && f.exec(sql);
        ok =
            ok && f.exec(QStringLiteral(
                             "INSERT INTO qingbu_export (format, version, ledger, made) VALUES (?, ?, ?, ?)"),
                         {QString::fromLatin1(LedgerFileFormat), LedgerFileVersion, id,
                          QDateTime::currentDateTimeUtc().toString(Qt::ISODate)});
        // The values go in by position, so LedgerRowAll and LedgerInsertAll must list the same
        // columns in the same order. Import depends on this too.
        QVariantList row;
        for (const QString &v : ledger.rows.first())
            row << Text(v);
        ok = ok && f.exec(Sql::LedgerInsertAll, row);
        for (const QStringList &r : ops.rows)
            ok = ok && f.exec(QStringLiteral("INSERT INTO UsrLst (ZBID, Usr, PWD, QX) VALUES (?, ?, ?, ?)"),
                              {id, r.value(0), r.value(1), r.value(2)});
        // Declared after f and therefore destroyed before it, as closing the connection requires.
        // It is prepared once; after each exec the binding starts again at the first placeholder.
        QSqlQuery q(f.db());
        ok = ok && q.prepare(Sql::EntryInsert);
        qint64 kept = 0;
        for (const QStringList &r : entries.rows) {
            if (!ok)
                break;
            const QString &zbid = r.value(0);
            if (zbid != id && !MarkerNames(zbid, id))
                continue;
            // Column 5 is the quantity, bound as a number for the REAL column; the other six stay
            // text.
            for (int i = 0; i < 7; ++i)
                q.addBindValue(i == 5 ? QVariant(r.value(i).toDouble()) : QVariant(r.value(i)));
            ok = q.exec();
            ++kept;
        }
        // q does not go through LedgerFile::run, so an empty f.error() means that the failure was
        // q's own.
        if (!ok && f.error().isEmpty())
            out.message = QStringLiteral("文件 %1 写入失败：%2").arg(file, q.lastError().text());
        else if (!ok)
            out.message = QStringLiteral("文件 %1 写入失败：%2").arg(file, f.error());
        written = ok && f.exec(QStringLiteral("COMMIT"));
        if (ok && !written)
            out.message = QStringLiteral("文件 %1 写入失败：%2").arg(file, f.error());
        (void)kept;
    }
    if (!written) {
        // The file did not exist when the export began, so only this call's own remains are
        // deleted.
        QFile::remove(file);
        return out;
    }
    out.ok = true;
    out.target = out.source;
    // All three values are filled in by one arg call, so a "%2" inside the id or the path is not
    // replaced in its turn.
    out.message = QStringLiteral("账本 %1 已导出到 %2：%3。").arg(id, file, out.source.describe());
    return out;
}

LedgerMoveResult ImportLedger(const QString &file)
{
    LedgerMoveResult out;
    if (!QFileInfo(file).isFile()) {
        out.message = QStringLiteral("文件 %1 不存在或不是普通文件，未导入。").arg(file);
        return out;
    }
    QString id;
    Rows ledger, ops, entries;
    {
        LedgerFile f(file);
        Rows stamp;
        // A file without the stamp table fails in rows(), and the stamp must be exactly one row;
        // each case ends in the same message.
        if (!f.isOpen() ||
            !f.rows(QStringLiteral("SELECT format, version, ledger FROM qingbu_export"), {}, stamp) ||
            stamp.size() != 1 || stamp.first().value(0) != QLatin1String(LedgerFileFormat) ||
            stamp.first().value(1) != QString::number(LedgerFileVersion)) {
            out.message =
                QStringLiteral("文件 %1 不是本程序导出的账本文件（或版本不同），未导入。").arg(file);
            return out;
        }
        id = stamp.first().value(2);
        const Query fileQuery = [&f](const QString &sql, const QVariantList &params, Rows &rows) {
            return f.rows(sql, params, rows);
        };
        if (!f.rows(Sql::LedgerRowAll, {id}, ledger) || ledger.size() != 1 ||
            !f.rows(Sql::OperatorRowsAll, {id}, ops) ||
            !f.rows(QStringLiteral("SELECT ZBID, USR, TM, ID, ITEM, SL, BZ FROM Zhang"), {}, entries) ||
            !Figures(id, fileQuery, out.source)) {
            out.message = QStringLiteral("文件 %1 读取失败：%2").arg(file, f.error());
            return out;
        }
        // Set only after the whole file was read, so a result with an empty ledger failed before
        // that.
        out.ledger = id;
        out.name = ledger.first().value(1);
    }

    const LongCalls longCalls;
    const QString exists = QStringLiteral("该账本在目标数据库中已存在，未导入。");
    const DbResult there = RunQuery(Sql::LedgerNameOf, {id});
    if (!there.ok()) {
        out.message = QStringLiteral("连接目标数据库失败：%1").arg(there.error);
        return out;
    }
    if (there.count() > 0) {
        out.message = exists;
        return out;
    }
    // Under the shops' row-level policy another shop's ledger is invisible;
    // the server's own function still knows the id.
    if (CurrentDialect().name == QLatin1String("postgresql")) {
        const DbResult taken = RunQuery(Sql::LedgerIdTaken, {id});
        // The boolean arrives as text, hence the three spellings. If this call fails the import
        // goes on, and the insert decides.
        if (taken.ok() && (taken.value() == QLatin1String("true") || taken.value() == QLatin1String("t") ||
                           taken.value() == QLatin1String("1"))) {
            out.message = exists;
            return out;
        }
    }

    QList<Statement> first;
    QVariantList row;
    for (const QString &v : ledger.first())
        row << Text(v);
    first << Statement{Sql::LedgerInsertAll, row};
    const int opsPer = RowsPerInsert(4);
    // With 600 operators on SQLite (249 per insert) this makes statements of 249, 249 and 102
    // rows; without operators it adds none.
    for (qsizetype at = 0; at < ops.size(); at += opsPer) {
        const qsizetype n = qMin<qsizetype>(opsPer, ops.size() - at);
        Statement st{QStringLiteral("INSERT INTO UsrLst (ZBID, Usr, PWD, QX) VALUES "), {}};
        for (qsizetype i = 0; i < n; ++i) {
            st.sql += i ? QStringLiteral(", (?, ?, ?, ?)") : QStringLiteral("(?, ?, ?, ?)");
            const QStringList &o = ops.at(at + i);
            st.params << id << o.value(0) << o.value(1) << o.value(2);
        }
        first << st;
    }
    QList<EntryRow> moved;
    moved.reserve(entries.size());
    for (const QStringList &r : entries)
        moved << EntryRow{r.value(0), r.value(1), r.value(2), r.value(3), r.value(4), r.value(5).toDouble(),
                          r.value(6)};
    const DbResult written = EntryStore::moveIn(first, moved, RowsPerInsert(7));
    if (!written.ok()) {
        // The key refuses a ledger that arrived meanwhile.
        const DbResult now = RunQuery(Sql::LedgerNameOf, {id});
        out.message = now.ok() && now.count() > 0
                          ? exists
                          : QStringLiteral("导入失败，未写入任何内容：%1").arg(written.error);
        return out;
    }
    // Set before the recount, so the caller can tell "written but not confirmed" (stored without
    // ok) from "not written".
    out.stored = true;
    if (!Figures(id, GatewayQuery, out.target)) {
        out.message = QStringLiteral("账本 %1 已导入，但核对时读取失败：%2").arg(id, App().DbLastError);
        return out;
    }
    out.ok = out.source == out.target;
    out.message = out.ok ? QStringLiteral("账本 %1 已导入，核对一致：%2。").arg(id, out.target.describe())
                         : QStringLiteral("账本 %1 已导入，但核对不一致：文件中%2；数据库中%3。")
                               .arg(id, out.source.describe(), out.target.describe());
    return out;
}
