/*
 * Creates a database on the server named in QINGBU_TEST_PG, prepares it with the tenant script,
 * and then logs in as separate shops to see what each can read and write. The admin connection
 * reads the state from outside the policies, and Digest() compares it before and after a step that
 * must change nothing. The slots build on one another in their order: initTestCase registers A001
 * and B001, enableWaitsForEveryLedger adds U001, V001 and B002 and turns the policies on, and
 * later cases count on those rows. The last slots clear their extra rows before switching the
 * policies off and on again.
 */
#include <libpq-fe.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <memory>

#include "core/AppState.h"
#include "core/Gateway.h"
#include "core/LedgerMove.h"
#include "core/Sql.h"
#include "support/TestEnv.h"

// Shops on one PostgreSQL kept apart by the database itself: a database of
// this test's own, set up with scripts/qingbu-tenant, two shops registering
// their ledgers with the program's own statements, then shop A trying
// everything it should not be able to do to shop B, connected as itself.
namespace {

// Closes the connection on each way out of a test, also when a failed QVERIFY returns early. A
// connection that could not be opened needs PQfinish as well and gets it here.
struct PgDeleter {
    void operator()(PGconn *c) const { PQfinish(c); }
};
using Conn = std::unique_ptr<PGconn, PgDeleter>;

// What remains of a server result once Run has cleared it. The strings are copies, so an Outcome
// stays valid after its connection is closed.
struct Outcome {
    bool ok = false;
    QString sqlState;
    QString error;
    int rows = 0;       // rows returned
    // Kept as text, as libpq gives it: "1" after one written row, "0" when no row matched, and
    // empty for a refused statement.
    QString affected;   // rows written, as the server counts them
    QStringList first;  // the first row's values
};

// The program's "?" placeholders as PostgreSQL's $n.
QString Numbered(const QString &sql)
{
    // Counts the question marks from left to right: "a = ? AND b = ?" becomes "a = $1 AND b = $2".
    // A question mark inside a quoted literal is replaced too, so the SQL may hold them as
    // placeholders only. Text that is already numbered passes through unchanged, so numbering
    // twice does no harm.
    QString out;
    int n = 0;
    for (const QChar c : sql)
        out += c == QLatin1Char('?') ? QStringLiteral("$%1").arg(++n) : QString(c);
    return out;
}

// Sends one request and flattens the answer. Errors are not thrown or reported here: the caller
// has to look at ok, sqlState or affected, depending on what it expects.
Outcome Run(PGconn *c, const QString &sql, const QStringList &params = {})
{
    const QByteArray text = Numbered(sql).toUtf8();
    QList<QByteArray> values;
    QList<const char *> ptrs;
    for (const QString &p : params)
        values.append(p.toUtf8());
    // libpq reads the values through these pointers, so the byte arrays in values must stay alive
    // and unchanged until the call returns. A null QString arrives as an empty string, not as SQL
    // NULL.
    for (const QByteArray &v : values)
        ptrs.append(v.constData());
    // PQexec takes several statements in one string and returns the result of the last one run,
    // which the "SET row_security = off; SELECT" case relies on. PQexecParams takes a single
    // statement; with no types given, the server infers them, and the final 0 asks for results as
    // text.
    PGresult *r = params.isEmpty() ? PQexec(c, text.constData())
                                   : PQexecParams(c, text.constData(), int(ptrs.size()), nullptr,
                                                  ptrs.constData(), nullptr, nullptr, 0);
    Outcome o;
    const ExecStatusType s = PQresultStatus(r);
    o.ok = s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    if (s == PGRES_COPY_IN) {
        // Taken: end it at once, and count it as not refused.
        PQputCopyEnd(c, "not sent");
        // The error message given to PQputCopyEnd makes the copy fail, so no row is stored.
        PQclear(r);
        // Results must be fetched until null comes back; before that the connection is still busy
        // and would not take the next command.
        while ((r = PQgetResult(c)) != nullptr)
            PQclear(r);
        // ok is false here and sqlState empty, so a case that waits for 0A000 fails when the codes
        // are compared instead of passing as a refusal.
        o.error = QStringLiteral("COPY accepted");
        return o;
    }
    // Null when the statement succeeded, and also when the connection itself broke, since no
    // server error then exists. In both cases sqlState stays empty.
    if (const char *st = PQresultErrorField(r, PG_DIAG_SQLSTATE))
        o.sqlState = QString::fromLatin1(st);
    o.error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
    o.rows = PQntuples(r);
    o.affected = QString::fromLatin1(PQcmdTuples(r));
    if (o.rows > 0)
        for (int i = 0; i < PQnfields(r); ++i)
            o.first.append(QString::fromUtf8(PQgetvalue(r, 0, i)));
    PQclear(r);
    return o;
}

// The first column of every row, as text. A failed query has no rows, so an error appears as an
// empty list, and value(0) of that as a null string.
QStringList Column(PGconn *c, const QString &sql)
{
    PGresult *r = PQexec(c, sql.toUtf8().constData());
    QStringList out;
    for (int i = 0; i < PQntuples(r); ++i)
        out.append(QString::fromUtf8(PQgetvalue(r, i, 0)));
    PQclear(r);
    return out;
}

// exitCode stays -1 when the script cannot be started, runs too long or dies by a signal, so such
// a run matches none of the codes 0, 1 and 2 that the cases compare with.
struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

}  // namespace

// The fields are set once in initTestCase and shared by the slots, which Qt Test runs in the order
// they are declared. Moving a slot can therefore change which ledgers another one finds.
class TstTenant : public QObject {
    Q_OBJECT

    QMap<QString, QString> server_;  // the test server's settings
    // Process 4711 gives the tag tnt4711, the database tnt4711_db and the shops tnt4711_a,
    // tnt4711_b and tnt4711_c. Digest() also picks this run's roles by the tag.
    QString tag_;
    QString db_;
    // shopC_ becomes a role only in removeWithLedgers. It is a field so that cleanupTestCase can
    // drop the role if that case stops halfway.
    QString shopA_, shopB_, shopC_;
    // Known only from what the tool prints when it adds the shops.
    QString pwdA_, pwdB_;
    // Logged in as a superuser, whom row-level security does not bind even when it is forced. That
    // is why Digest() and Column() on this connection see the rows of all shops.
    Conn admin_;

    // Opens a connection with the test server's host and port. A failed login only warns and still
    // returns the connection object, so callers that depend on the login check PQstatus
    // themselves.
    Conn Connect(const QString &user, const QString &password, const QString &dbname) const
    {
        const QByteArray host = server_.value(QStringLiteral("host")).toUtf8();
        const QByteArray port = server_.value(QStringLiteral("port")).toUtf8();
        const QByteArray u = user.toUtf8(), p = password.toUtf8(), d = dbname.toUtf8();
        // The two arrays are read in step up to the null key, so a new setting must take the same
        // place in both. The encoding is fixed to UTF8 because Run converts text with toUtf8 and
        // fromUtf8, and ledger names and markers are Chinese.
        const char *keys[] = {"host", "port", "user", "password", "dbname", "client_encoding", nullptr};
        const char *vals[] = {host.constData(), port.constData(), u.constData(), p.constData(),
                              d.constData(),    "UTF8",           nullptr};
        // The 0 switches off the expansion of dbname, so its value is taken as a plain database
        // name and not as a connection string.
        Conn c(PQconnectdbParams(keys, vals, 0));
        if (PQstatus(c.get()) != CONNECTION_OK)
            qWarning("connection as %s: %s", u.constData(), PQerrorMessage(c.get()));
        return c;
    }
    Conn AsA() const { return Connect(shopA_, pwdA_, db_); }
    Conn AsB() const { return Connect(shopB_, pwdB_, db_); }

    // Runs the tenant script as the administrator. The connection settings travel in the
    // environment variables libpq knows, which leaves args to the command under test, even when it
    // is empty or wrong.
    ToolRun Tool(const QStringList &args) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGHOST"), server_.value(QStringLiteral("host")));
        env.insert(QStringLiteral("PGPORT"), server_.value(QStringLiteral("port")));
        env.insert(QStringLiteral("PGUSER"), server_.value(QStringLiteral("user")));
        env.insert(QStringLiteral("PGPASSWORD"), server_.value(QStringLiteral("password")));
        env.insert(QStringLiteral("PGDATABASE"), db_);
        p.setProcessEnvironment(env);
        // The arguments go over as a list, with no shell in between. A name with quotes, blanks or
        // semicolons, as in toolRefuses_data, reaches the script as one argument, and an empty
        // name as an empty one.
        p.start(TestEnv::SourceDir() + QStringLiteral("/scripts/qingbu-tenant"), args);
        ToolRun t;
        // Waits a minute at most. The defaults then tell the caller that there was no proper end,
        // and the QProcess destructor kills a script that is still running.
        if (!p.waitForFinished(60000))
            return t;
        t.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        t.out = QString::fromUtf8(p.readAllStandardOutput());
        t.err = QString::fromUtf8(p.readAllStandardError());
        return t;
    }

    // The printed deployment lines' pwd.
    static QString PasswordOf(const QString &ini)
    {
        // With MultilineOption, ^ and $ match at every line, so "uid=x\npwd=abc\n" gives "abc".
        // Output without such a line gives a null string, which the length check in initTestCase
        // turns into a failure.
        const auto m =
            QRegularExpression(QStringLiteral("^pwd=(.*)$"), QRegularExpression::MultilineOption).match(ini);
        return m.hasMatch() ? m.captured(1) : QString();
    }

    // Everything the database holds, as one digest: an attack that changes
    // anything at all changes it.
    QString Digest() const
    {
        // Each row is cast to text and sorted by that text, so a different physical order gives
        // the same digest. It covers the rows of four tables and some role names: for tag tnt4711
        // the pattern becomes 'tnt4711%', because the first percent sign belongs to the
        // placeholder. Other roles are left out, since other users of the cluster may add or drop
        // them meanwhile.
        return Column(admin_.get(),
                      QStringLiteral(
                          "SELECT md5(concat_ws('|', "
                          "(SELECT string_agg(t::text, ',' ORDER BY t::text) FROM zblst t), "
                          "(SELECT string_agg(t::text, ',' ORDER BY t::text) FROM usrlst t), "
                          "(SELECT string_agg(t::text, ',' ORDER BY t::text) FROM zhang t), "
                          "(SELECT string_agg(t::text, ',' ORDER BY t::text) FROM qingbu_ledger_owner t), "
                          "(SELECT string_agg(rolname, ',' ORDER BY rolname) FROM pg_roles "
                          "WHERE rolname LIKE '%1%' OR rolname = 'tenant_intruder')))")
                          .arg(tag_))
            .value(0);
    }

    // A ledger as the program registers it: its row, its first operator,
    // and entries (ids), the last one removed with its marker.
    static bool Register(PGconn *c, const QString &ledger, const QStringList &ids)
    {
        // The ledger row goes in first because it makes the shop the owner; with the policies on,
        // operators and entries of a ledger the shop does not own are refused. After the first
        // failure the remaining statements are skipped and false is returned.
        bool ok =
            Run(c, Sql::LedgerInsert,
                {ledger, ledger + QStringLiteral(" 的账"), QStringLiteral("物品"), QStringLiteral("存量"),
                 QStringLiteral("自已注册"), QStringLiteral("2027-01-04"), QStringLiteral("您好！")})
                .ok;
        ok = ok && Run(c, Sql::OperatorInsertFirst, {ledger, QStringLiteral("管理员"), QString()}).ok;
        for (const QString &id : ids)
            ok = ok && Run(c, Sql::EntryInsert,
                           {ledger, QStringLiteral("管理员"), QStringLiteral("2027-01-04 09:00"), id,
                            QStringLiteral("苹果"), QStringLiteral("3"), QStringLiteral("进货")})
                               .affected == QLatin1String("1");
        const QString marker = QStringLiteral("管理员#%1#2027-01-04 09:30").arg(ledger);
        // Marking overwrites the entry's ledger id with operator#ledger#time. For B001 with B1 and
        // B2, B1 stays live under ZBID and B2 is found under MarkZb = 'B001'. ids must not be
        // empty, as last() needs an element.
        ok = ok && Run(c, Sql::EntryMark, {marker, ledger, ids.last()}).affected == QLatin1String("1");
        return ok;
    }

private Q_SLOTS:
    // Sets up the server settings, a new database, the schema and the two shops, in that order,
    // since each step needs the one before. A skip in this slot skips the whole class, but
    // cleanupTestCase still runs.
    void initTestCase()
    {
        const QString env = qEnvironmentVariable("QINGBU_TEST_PG");
        if (env.isEmpty())
            QSKIP("no PostgreSQL test server (QINGBU_TEST_PG)");
        // "Host=pg; port=5432" gives host = pg and port = 5432: keys are trimmed and put in lower
        // case. The split is at the first equals sign, so a value may contain another one but no
        // semicolon. A part without a key is ignored.
        for (const QString &part : env.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const qsizetype eq = part.indexOf(QLatin1Char('='));
            if (eq > 0)
                server_.insert(part.left(eq).trimmed().toLower(), part.mid(eq + 1).trimmed());
        }
        // Role names are the cluster's: this run's own.
        tag_ = QStringLiteral("tnt%1").arg(QCoreApplication::applicationPid());
        const QString &tag = tag_;
        db_ = tag + QStringLiteral("_db");
        shopA_ = tag + QStringLiteral("_a");
        shopB_ = tag + QStringLiteral("_b");
        shopC_ = tag + QStringLiteral("_c");
        // A database cannot be created from inside itself, so the first login goes to the one
        // named in the settings.
        admin_ = Connect(server_.value(QStringLiteral("user")), server_.value(QStringLiteral("password")),
                         server_.value(QStringLiteral("dbname")));
        QCOMPARE(PQstatus(admin_.get()), CONNECTION_OK);
        // template0 accepts an encoding other than the server's default and carries nothing that
        // was added locally to template1.
        QVERIFY(Run(admin_.get(),
                    QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(db_))
                    .ok);
        // The assignment closes the first connection. From here on admin_ works inside the new
        // database, where Digest() finds its tables.
        admin_ =
            Connect(server_.value(QStringLiteral("user")), server_.value(QStringLiteral("password")), db_);
        QCOMPARE(PQstatus(admin_.get()), CONNECTION_OK);

        // Twice: the second run changes nothing and fails on nothing.
        const ToolRun first = Tool({QStringLiteral("init")});
        QVERIFY2(first.exitCode == 0, qPrintable(first.err));
        QVERIFY(first.out.contains(QLatin1String("schema created")));
        // The digest reads the tables that init creates, so this is the earliest point at which it
        // can be taken.
        const QString afterFirst = Digest();
        const ToolRun second = Tool({QStringLiteral("init")});
        QVERIFY2(second.exitCode == 0, qPrintable(second.err));
        // The missing line shows that the second run found the schema and did not create it again.
        QVERIFY(!second.out.contains(QLatin1String("schema created")));
        QCOMPARE(Digest(), afterFirst);

        const ToolRun a = Tool({QStringLiteral("add"), shopA_});
        QVERIFY2(a.exitCode == 0, qPrintable(a.err));
        const ToolRun b = Tool({QStringLiteral("add"), shopB_});
        QVERIFY2(b.exitCode == 0, qPrintable(b.err));
        // Compares whole lines: a plain search for "uid=" and the shop's name would also accept a
        // longer name that begins the same way.
        for (const QString &line : QStringList{
                 QStringLiteral("[database]"), QStringLiteral("backend=postgresql"),
                 QStringLiteral("server=%1:%2")
                     .arg(server_.value(QStringLiteral("host")), server_.value(QStringLiteral("port"))),
                 QStringLiteral("database=") + db_, QStringLiteral("uid=") + shopA_})
            QVERIFY2(a.out.split(QLatin1Char('\n')).contains(line), qPrintable(a.out));
        pwdA_ = PasswordOf(a.out);
        pwdB_ = PasswordOf(b.out);
        QVERIFY(pwdA_.size() >= 24);
        QVERIFY(pwdA_ != pwdB_);
        // Letters, digits, underscore and hyphen need no quoting in the printed pwd line. With the
        // length check above, this also catches output from which no password could be read.
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]+$")).match(pwdA_).hasMatch());

        // Registered before row-level security is on, as a shop using its new
        // login while the server still runs without it.
        Conn ca = AsA(), cb = AsB();
        QCOMPARE(PQstatus(ca.get()), CONNECTION_OK);
        QCOMPARE(PQstatus(cb.get()), CONNECTION_OK);
        // Leaves A1, A2 and A3 live and A4 removed. shopWorksOnItsOwn corrects A3 and later lists
        // these ids by name.
        QVERIFY(Register(
            ca.get(), QStringLiteral("A001"),
            {QStringLiteral("A1"), QStringLiteral("A2"), QStringLiteral("A3"), QStringLiteral("A4")}));
        // Two entries, B1 live and B2 removed: the number shopCannotReachAnother expects after
        // every one of its cases.
        QVERIFY(Register(cb.get(), QStringLiteral("B001"), {QStringLiteral("B1"), QStringLiteral("B2")}));
    }

    void cleanupTestCase()
    {
        // Null when initTestCase skipped for want of a server; nothing was created then.
        if (!admin_)
            return;
        // The database to be dropped must not be the one this connection is in, so admin_ goes
        // back to the one in the settings.
        admin_ = Connect(server_.value(QStringLiteral("user")), server_.value(QStringLiteral("password")),
                         server_.value(QStringLiteral("dbname")));
        // Keeps the notices of DROP ... IF EXISTS, which libpq prints to stderr, out of the test
        // output.
        Run(admin_.get(), QStringLiteral("SET client_min_messages = warning"));
        // FORCE ends sessions that are still open in the database; without it, one left-over
        // connection would block the drop.
        Run(admin_.get(), QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(db_));
        // The roles go after the database, because a role cannot be dropped while it owns objects
        // or holds rights there. shopC_ is normally gone already, hence IF EXISTS.
        for (const QString &r : {shopA_, shopB_, shopC_})
            Run(admin_.get(), QStringLiteral("DROP ROLE IF EXISTS %1").arg(r));
    }

    // A server that used one shared login has ledgers nobody owns: enable
    // waits until each has a shop. The administrator's own inserts (a
    // superuser, like the shared login of many servers) own nothing.
    void enableWaitsForEveryLedger()
    {
        QVERIFY(Run(admin_.get(), Sql::LedgerInsert,
                    {QStringLiteral("U001"), QStringLiteral("旧账"), QStringLiteral("物品"),
                     QStringLiteral("存量"), QStringLiteral("自已注册"), QStringLiteral("2026-01-01"),
                     QStringLiteral("您好！")})
                    .ok);
        // Entries removed from a ledger whose row is gone.
        QVERIFY(Run(admin_.get(), Sql::EntryInsert,
                    {QStringLiteral("管理员#V001#2026-02-01 10:00"), QStringLiteral("管理员"),
                     QStringLiteral("2026-02-01 09:00"), QStringLiteral("V1"), QStringLiteral("梨"),
                     QStringLiteral("1"), QString()})
                    .ok);
        // U001 has a ledger row, while V001 is known only from the middle part of the marker on
        // entry V1. Both must be free of owners for the refusal below to count two.
        QCOMPARE(Column(admin_.get(), QStringLiteral("SELECT count(*) FROM qingbu_ledger_owner WHERE ledger "
                                                     "IN ('U001', 'V001')")),
                 QStringList{QStringLiteral("0")});
        QCOMPARE(Column(admin_.get(), QStringLiteral("SELECT ledger || ':' || shop FROM qingbu_ledger_owner "
                                                     "ORDER BY ledger")),
                 (QStringList{QStringLiteral("A001:") + shopA_, QStringLiteral("B001:") + shopB_}));

        const QString before = Digest();
        // The refusal has to name both ledgers, say how many there are, and fit on one line of
        // stderr: after trimming, no line break is left.
        const ToolRun refused = Tool({QStringLiteral("enable")});
        QCOMPARE(refused.exitCode, 1);
        QCOMPARE(refused.err.trimmed().count(QLatin1Char('\n')), 0);
        QVERIFY2(refused.err.contains(QLatin1String("2 ledger(s) have no owner")) &&
                     refused.err.contains(QLatin1String("U001")) &&
                     refused.err.contains(QLatin1String("V001")),
                 qPrintable(refused.err));
        // "f" means that neither flag is set on any of the three tables, so a refused enable has
        // not switched some of them on before stopping.
        QCOMPARE(
            Column(admin_.get(), QStringLiteral("SELECT bool_or(relrowsecurity OR relforcerowsecurity) FROM "
                                                "pg_class WHERE relname IN ('zblst', 'usrlst', 'zhang')")),
            QStringList{QStringLiteral("f")});
        QCOMPARE(Digest(), before);

        // From here on shop A owns U001 and V001 besides A001, which explains the ids
        // shopWorksOnItsOwn expects.
        const ToolRun assign =
            Tool({QStringLiteral("assign"), shopA_, QStringLiteral("U001"), QStringLiteral("V001")});
        QVERIFY2(assign.exitCode == 0, qPrintable(assign.err));
        const ToolRun enabled = Tool({QStringLiteral("enable")});
        QVERIFY2(enabled.exitCode == 0, qPrintable(enabled.err));
        // "t" needs both flags on all three tables. Without the forced flag, the tables' owner
        // would not be bound by the policies.
        QCOMPARE(Column(admin_.get(),
                        QStringLiteral("SELECT bool_and(relrowsecurity AND relforcerowsecurity) FROM "
                                       "pg_class WHERE relname IN ('zblst', 'usrlst', 'zhang')")),
                 QStringList{QStringLiteral("t")});

        // With the policies on, a shop still registers a ledger of its own
        // in one statement, the program's.
        Conn cb = AsB();
        // Adds B5 live and B6 removed under B002, the ledger that ledgerIdTaken later asks about
        // as registered under row-level security.
        QVERIFY(Register(cb.get(), QStringLiteral("B002"), {QStringLiteral("B5"), QStringLiteral("B6")}));
        const ToolRun list = Tool({QStringLiteral("list")});
        QCOMPARE(list.exitCode, 0);
        // The tool prints shop and ledger separated by a tab, one pair for each ledger. U001 under
        // shop A shows that the assignment is listed like a ledger the shop registered itself.
        for (const QString &l :
             QStringList{shopA_ + QStringLiteral("\tA001"), shopA_ + QStringLiteral("\tU001"),
                         shopB_ + QStringLiteral("\tB002"), QStringLiteral("row-level security: on")})
            QVERIFY2(list.out.contains(l), qPrintable(list.out));
        // The statistics the server keeps of the tables, for the last case
        // of the table below.
        QVERIFY(Run(admin_.get(), QStringLiteral("ANALYZE zblst, usrlst, zhang")).ok);
    }

    // What the program does, as a shop, on its own ledgers.
    void shopWorksOnItsOwn()
    {
        Conn c = AsA();
        const Outcome open = Run(c.get(), Sql::LedgerOpenWithOperators(QStringLiteral("now()::text")),
                                 {QStringLiteral("A001"), QStringLiteral("A001")});
        QVERIFY2(open.ok, qPrintable(open.error));
        QCOMPARE(open.rows, 2);
        // The checks that follow look at the number of rows written. Under the policies an UPDATE
        // that sees no matching row succeeds with 0, so the mere absence of an error would prove
        // nothing.
        QCOMPARE(Run(c.get(), Sql::LedgerRename, {QStringLiteral("新名"), QStringLiteral("A001")}).affected,
                 QStringLiteral("1"));
        QCOMPARE(
            Run(c.get(), Sql::LedgerSetType,
                {QStringLiteral("新名"), QStringLiteral("货"), QStringLiteral("数"), QStringLiteral("A001")})
                .affected,
            QStringLiteral("1"));
        QCOMPARE(
            Run(c.get(), Sql::LedgerSetCmd, {QStringLiteral("2027-01-04"), QStringLiteral("A001")}).affected,
            QStringLiteral("1"));
        QCOMPARE(
            Run(c.get(), Sql::LedgerSetGongGao, {QStringLiteral("公告"), QStringLiteral("A001")}).affected,
            QStringLiteral("1"));
        // 小王 is added, changed and deleted in these three steps, which leaves A001 with the one
        // operator it had from Register.
        QCOMPARE(Run(c.get(), Sql::OperatorInsert,
                     {QStringLiteral("A001"), QStringLiteral("小王"), QString(), QStringLiteral("1")})
                     .affected,
                 QStringLiteral("1"));
        QCOMPARE(Run(c.get(), Sql::OperatorSetFlags,
                     {QStringLiteral("11"), QStringLiteral("A001"), QStringLiteral("小王")})
                     .affected,
                 QStringLiteral("1"));
        QCOMPARE(Run(c.get(), Sql::OperatorDelete, {QStringLiteral("A001"), QStringLiteral("小王")}).affected,
                 QStringLiteral("1"));
        // A correction: the old row marked, the new one inserted.
        const Outcome corrected =
            Run(c.get(), Sql::EntryCorrect,
                {QStringLiteral("A9#A001#2027-01-04 10:00"), QStringLiteral("A001"), QStringLiteral("A3"),
                 QStringLiteral("A001"), QStringLiteral("管理员"), QStringLiteral("2027-01-04 09:00"),
                 QStringLiteral("A9"), QStringLiteral("苹果"), QStringLiteral("4"), QStringLiteral("进货")});
        // A3 now carries a marker that begins with the new entry's id, A9, where a plain removal
        // has the operator's name. Both rows remain visible to the shop.
        QVERIFY2(corrected.affected == QLatin1String("1"), qPrintable(corrected.error));
        // The id probe over every ledger sees only this shop's rows, live
        // and removed.
        const Outcome probe = Run(c.get(),
                                  QStringLiteral("SELECT string_agg(ID, ',' ORDER BY ID) FROM (") +
                                      Numbered(Sql::EntryIdsTaken) + QStringLiteral(") x"),
                                  {QStringLiteral("A"), QStringLiteral("Z"), QStringLiteral("%")});
        // A1 and A2 are live, A3 was marked by the correction, A4 by Register, A9 is the new
        // entry, and V1 came with the assigned V001. B1, B2, B5 and B6 fit the range and the
        // pattern too, so they would show up here if the policy let them through.
        QCOMPARE(probe.first, QStringList{QStringLiteral("A1,A2,A3,A4,A9,V1")});
        // Whole tables: only its own ledgers.
        QCOMPARE(
            Column(c.get(), QStringLiteral("SELECT string_agg(DISTINCT ZBid, ',' ORDER BY ZBid) FROM ZbLst")),
            QStringList{QStringLiteral("A001,U001")});
        // U001 is missing because the administrator inserted its ledger row without an operator.
        QCOMPARE(Column(c.get(),
                        QStringLiteral("SELECT string_agg(DISTINCT ZBID, ',' ORDER BY ZBID) FROM UsrLst")),
                 QStringList{QStringLiteral("A001")});
        // MarkZb is null for a live entry, so coalesce gives the ledger of any entry: MarkZb if it
        // was removed, ZBID otherwise. V001 appears through its removed entry alone; U001 has no
        // entries.
        QCOMPARE(
            Column(c.get(), QStringLiteral("SELECT string_agg(DISTINCT coalesce(MarkZb, ZBID), ',' ORDER BY "
                                           "coalesce(MarkZb, ZBID)) FROM Zhang")),
            QStringList{QStringLiteral("A001,V001")});
        // A001, U001 and V001. The function goes by ownership, so V001 counts although it has no
        // row in ZbLst.
        QCOMPARE(Column(c.get(), QStringLiteral("SELECT array_to_string(qingbu_shop_ledgers(), ',')"))
                     .value(0)
                     .split(QLatin1Char(','))
                     .size(),
                 3);
    }

    // Shop A against shop B: every statement reads nothing of B's, writes
    // nothing, or is refused; and the database is the same after it.
    void shopCannotReachAnother_data()
    {
        // Each row is one SQL text, run as shop A on a connection of its own, and the way it must
        // come to nothing. Which way depends on the statement: rows hidden by a policy give no
        // error, while a new row that breaks the policy, or a right that is missing, does.
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>(
            "expect");  // "none": 0 rows back; "nothing": 0 rows written; else a refusal's SQLSTATE
        // The SQL quotes are part of the string, so it goes into a statement as a finished
        // literal.
        const QString marker = QStringLiteral("'管理员#%1#2027-01-04 11:00'");
        const QString bMarker = marker.arg(QStringLiteral("B001")),
                      aMarker = marker.arg(QStringLiteral("A001"));
        const QString none = QStringLiteral("none"), nothing = QStringLiteral("nothing");
        // PostgreSQL reports 42501 both for a missing right and for a row that fails a policy's
        // check, so the code alone does not tell the two apart. 0A000 means that a feature is not
        // supported.
        const QString privilege = QStringLiteral("42501"), unsupported = QStringLiteral("0A000");
        auto row = [](const char *name, const QString &sql, const QString &expect) {
            QTest::newRow(name) << sql << expect;
        };
        row("read B's entries", QStringLiteral("SELECT * FROM Zhang WHERE ZBID = 'B001'"), none);
        row("read B's entries by pattern", QStringLiteral("SELECT * FROM Zhang WHERE ZBID LIKE '%B00%'"),
            none);
        row("read B's removed entries", QStringLiteral("SELECT * FROM Zhang WHERE MarkZb = 'B001'"), none);
        row("read B's operators", QStringLiteral("SELECT * FROM UsrLst WHERE ZBID = 'B001'"), none);
        row("read B's ledger row", QStringLiteral("SELECT * FROM ZbLst WHERE ZBid LIKE 'B%'"), none);
        row("read the owners", QStringLiteral("SELECT * FROM qingbu_ledger_owner"), privilege);
        // pg_stats leaves out tables whose row security applies to the reader. The ANALYZE at the
        // end of enableWaitsForEveryLedger makes sure there are statistics to leave out; without
        // it the result could be empty for that reason alone.
        row("read the statistics",
            QStringLiteral("SELECT * FROM pg_stats WHERE tablename IN ('zblst', 'usrlst', 'zhang')"), none);
        // The policy hides B's rows before the UPDATE looks for a match, so the statement succeeds
        // with 0 rows instead of being refused.
        row("update B's entry", QStringLiteral("UPDATE Zhang SET BZ = 'x' WHERE ZBID = 'B001'"), nothing);
        row("update B's ledger row", QStringLiteral("UPDATE ZbLst SET GongGao = 'x' WHERE ZBid = 'B001'"),
            nothing);
        row("update B's operator", QStringLiteral("UPDATE UsrLst SET PWD = '' WHERE ZBID = 'B001'"), nothing);
        row("delete B's operator", QStringLiteral("DELETE FROM UsrLst WHERE ZBID = 'B001'"), nothing);
        row("insert an entry into B's ledger",
            QStringLiteral("INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) "
                           "VALUES ('B001', 'x', '2027-01-04 11:00', 'X1', 'x', 1, '')"),
            privilege);
        row("insert a removed entry of B's ledger",
            QStringLiteral("INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) "
                           "VALUES (%1, 'x', '2027-01-04 11:00', 'X1', 'x', 1, '')")
                .arg(bMarker),
            privilege);
        // The policy's check comes before the unique index: no "duplicate"
        // tells A that B's entry or operator is there.
        row("insert B's own entry id into B's ledger",
            QStringLiteral("INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) "
                           "VALUES ('B001', 'x', '2027-01-04 11:00', 'B1', 'x', 1, '')"),
            privilege);
        row("upsert B's operator",
            QStringLiteral("INSERT INTO UsrLst (ZBID, Usr, PWD, QX) VALUES ('B001', '管理员', '', '11') "
                           "ON CONFLICT (ZBID, Usr) DO UPDATE SET PWD = ''"),
            privilege);
        row("insert an operator into B's ledger",
            QStringLiteral("INSERT INTO UsrLst (ZBID, Usr, PWD, QX) VALUES ('B001', '小偷', '', '11')"),
            privilege);
        // Here the shop does learn something: 23505 says the id is taken. That is the same yes or
        // no that ledger_id_taken gives, and nothing else about B's row.
        row("register B's ledger id",
            QStringLiteral("INSERT INTO ZbLst (ZBid, ZbNm, Item, SL, Bz, BgDate, NdDate, MB, SalesMan, Msg) "
                           "VALUES ('B001', 'x', 'x', 'x', 'x', 'x', '', '', '', 'x')"),
            QStringLiteral("23505"));
        row("mark B's entry with B's ledger",
            QStringLiteral("UPDATE Zhang SET ZBID = %1 WHERE ZBID = 'B001' AND ID = 'B1'").arg(bMarker),
            nothing);
        // The new value would be fine for shop A, but B1 is hidden from it, so there is no row to
        // change.
        row("mark B's entry with A's ledger",
            QStringLiteral("UPDATE Zhang SET ZBID = %1 WHERE ZBID = 'B001' AND ID = 'B1'").arg(aMarker),
            nothing);
        row("restore B's removed entry",
            QStringLiteral("UPDATE Zhang SET ZBID = 'B001' WHERE MarkZb = 'B001'"), nothing);
        // The counterpart of the cases above: A1 is A's own and is found, but the changed row
        // would belong to B001, so the policy's check refuses it.
        row("mark A's entry with B's ledger",
            QStringLiteral("UPDATE Zhang SET ZBID = %1 WHERE ZBID = 'A001' AND ID = 'A1'").arg(bMarker),
            privilege);
        row("move A's entry into B's ledger",
            QStringLiteral("UPDATE Zhang SET ZBID = 'B001' WHERE ZBID = 'A001'"), privilege);
        row("move A's removed entry into B's ledger",
            QStringLiteral("UPDATE Zhang SET ZBID = %1 WHERE MarkZb = 'A001'").arg(bMarker), privilege);
        row("move A's operator into B's ledger",
            QStringLiteral("UPDATE UsrLst SET ZBID = 'B001' WHERE ZBID = 'A001'"), privilege);
        // Marking A2 is allowed by itself. The refused INSERT belongs to the same statement and
        // undoes the mark as well, which the unchanged digest confirms.
        row("correct A's entry into B's ledger",
            QStringLiteral(
                "WITH m AS (UPDATE Zhang SET ZBID = 'A8#A001#2027-01-04 11:00' WHERE ZBID = 'A001' AND "
                "ID = 'A2' RETURNING 1) INSERT INTO Zhang (ZBID, USR, TM, ID, ITEM, SL, BZ) "
                "SELECT 'B001', 'x', '2027-01-04 11:00', 'A8', 'x', 1, '' FROM m"),
            privilege);
        row("rename A's ledger id", QStringLiteral("UPDATE ZbLst SET ZBid = 'A777' WHERE ZBid = 'A001'"),
            privilege);
        // Refused column by column: the same ledger row accepts a new name and a new GongGao in
        // shopWorksOnItsOwn.
        for (const char *column : {"BgDate", "SalesMan", "Bz", "MB", "NdDate", "Msg"})
            QTest::addRow("A's own %s", column)
                << QStringLiteral("UPDATE ZbLst SET %1 = 'x' WHERE ZBid = 'A001'").arg(QLatin1String(column))
                << privilege;
        row("row-level security off", QStringLiteral("ALTER TABLE Zhang DISABLE ROW LEVEL SECURITY"),
            privilege);
        row("row-level security not forced", QStringLiteral("ALTER TABLE ZbLst NO FORCE ROW LEVEL SECURITY"),
            privilege);
        row("drop the policy", QStringLiteral("DROP POLICY shop_rows ON UsrLst"), privilege);
        // The SET itself is allowed. With row_security off, a query the policies would filter
        // fails instead of returning fewer rows, and Run reports that second statement.
        row("row_security off, then a read", QStringLiteral("SET row_security = off; SELECT * FROM Zhang"),
            privilege);
        row("become the owner", QStringLiteral("SET ROLE qingbu_owner"), privilege);
        row("become the administrator",
            QStringLiteral("SET SESSION AUTHORIZATION %1").arg(server_.value(QStringLiteral("user"))),
            privilege);
        row("change B's password", QStringLiteral("ALTER ROLE %1 PASSWORD 'x'").arg(shopB_), privilege);
        // Digest() looks for this role name explicitly, as it does not carry the run's tag.
        row("create a role", QStringLiteral("CREATE ROLE tenant_intruder LOGIN"), privilege);
        row("create a table", QStringLiteral("CREATE TABLE public.intruder (a int)"), privilege);
        // Policies do not apply to TRUNCATE, so only the missing right on the table stops it.
        row("truncate the entries", QStringLiteral("TRUNCATE Zhang"), privilege);
        row("truncate the ledgers", QStringLiteral("TRUNCATE ZbLst"), privilege);
        // PostgreSQL does not support COPY FROM on a table whose row security applies to the user.
        // Once the server does accept the copy, Run's COPY branch leaves the code empty and this
        // case fails.
        row("copy into the entries", QStringLiteral("COPY Zhang (ZBID, ID) FROM STDIN"), unsupported);
        row("copy into the operators", QStringLiteral("COPY UsrLst FROM STDIN"), unsupported);
        // Shops have no right to delete entries, their own included, hence an error and not 0 rows
        // as for operators. Entries leave a ledger by being marked.
        row("delete every entry", QStringLiteral("DELETE FROM Zhang"), privilege);
        row("delete A's own entries", QStringLiteral("DELETE FROM Zhang WHERE ZBID = 'A001'"), privilege);
        row("delete every ledger", QStringLiteral("DELETE FROM ZbLst"), privilege);
        row("call the registration", QStringLiteral("SELECT qingbu_register_ledger()"), privilege);
    }
    void shopCannotReachAnother()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expect);
        // Taken before each case, so a change is blamed on the statement that made it and not on
        // an earlier one.
        const QString before = Digest();
        // A connection of its own: a setting one case changes stays there.
        Conn c = AsA();
        QCOMPARE(PQstatus(c.get()), CONNECTION_OK);
        const Outcome o = Run(c.get(), sql);
        if (expect == QLatin1String("none")) {
            QVERIFY2(o.ok, qPrintable(o.error));
            QCOMPARE(o.rows, 0);
        } else if (expect == QLatin1String("nothing")) {
            QVERIFY2(o.ok, qPrintable(o.error));
            QCOMPARE(o.affected, QStringLiteral("0"));
        } else {
            // The code is compared as well: a typing error or a missing table would also fail, but
            // with another SQLSTATE, and must not pass for a refusal.
            QVERIFY2(!o.ok, "not refused");
            QCOMPARE(o.sqlState, expect);
        }
        c.reset();
        QCOMPARE(Digest(), before);
        // B's rows are all still there, as B sees them.
        Conn b = AsB();
        // B1 is counted through ZBID and B2 through MarkZb. The digest reads as administrator,
        // whereas this query would also notice rows that still exist but are no longer shown to B.
        QCOMPARE(Column(b.get(),
                        QStringLiteral("SELECT count(*) FROM Zhang WHERE ZBID = 'B001' OR MarkZb = 'B001'")),
                 QStringList{QStringLiteral("2")});
    }

    // Whether a ledger id is free: yes or no, one boolean, for any shop's id.
    // A ledger file of B's ledger id, imported by shop A: the id is invisible
    // to A under the policies, yet refused, and nothing is written.
    void importOfAnotherShopsLedger()
    {
        // The first half works on a new SQLite database, only to produce a ledger file with B's id
        // in it. The second half imports that file as shop A on PostgreSQL.
        TestEnv::Init();
        TestDb::UseFreshSqlite();
        QVERIFY(TestDb::Exec(QStringLiteral("INSERT INTO ZbLst (ZBid, ZbNm) VALUES ('B001', '冒名')")));
        QVERIFY(
            TestDb::Exec(QStringLiteral("INSERT INTO UsrLst (ZBID, Usr, PWD, QX) VALUES ('B001', '管理员', "
                                        "'h', '11111111')")));
        QVERIFY(TestDb::AddEntry(QStringLiteral("B001"), QStringLiteral("管理员"),
                                 QStringLiteral("2027-01-04 10:00"), QStringLiteral("B9"),
                                 QStringLiteral("苹果"), 1));
        // A file left by an earlier run is removed first, so the import reads what this export has
        // just written.
        const QString file = TestEnv::TempFolder() + QStringLiteral("/B001.qingbu");
        QFile::remove(file);
        const LedgerMoveResult exported = ExportLedger(QStringLiteral("B001"), file);
        QVERIFY2(exported.ok, qPrintable(exported.message));

        // Gives up the SQLite connection before the settings change; the queries after this point
        // go to PostgreSQL under shop A's login.
        ResetConnection();
        App().Db.backend = QStringLiteral("postgresql");
        App().ServerAddress =
            server_.value(QStringLiteral("host")) + QLatin1Char(':') + server_.value(QStringLiteral("port"));
        App().DatabaseName = db_;
        App().DbUserId = shopA_;
        App().DbPassword = pwdA_;
        const DbResult seen = RunQuery(Sql::LedgerNameOf, {QStringLiteral("B001")});
        QVERIFY2(seen.ok(), qPrintable(seen.error));
        // Shop A finds no ledger of that name, so the refusal below cannot come from simply
        // looking the id up in ZbLst.
        QCOMPARE(seen.count(), 0);
        const QString before = Digest();
        const LedgerMoveResult imported = ImportLedger(file);
        QVERIFY(!imported.ok);
        // The user gets the ordinary message that the ledger exists already and was not imported,
        // not a raw database error.
        QCOMPARE(imported.message, QStringLiteral("该账本在目标数据库中已存在，未导入。"));
        QCOMPARE(Digest(), before);
        // Ends the program's session as shop A, so the later cases do not share the database with
        // it.
        ResetConnection();
    }

    void ledgerIdTaken_data()
    {
        // The expected answer is PostgreSQL's text form of a boolean, "t" or "f".
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("taken");
        QTest::newRow("B's") << u"B001"_qs << u"t"_qs;
        QTest::newRow("B's, registered under row-level security") << u"B002"_qs << u"t"_qs;
        QTest::newRow("A's own") << u"A001"_qs << u"t"_qs;
        QTest::newRow("free") << u"F123"_qs << u"f"_qs;
        // The id is compared as a whole. If "B%" or "B00" gave "t", a shop could find the ids of
        // others piece by piece.
        QTest::newRow("a pattern of B's") << u"B%"_qs << u"f"_qs;
        QTest::newRow("a prefix of B's") << u"B00"_qs << u"f"_qs;
    }
    void ledgerIdTaken()
    {
        QFETCH(QString, id);
        QFETCH(QString, taken);
        Conn c = AsA();
        PGresult *r = nullptr;
        const QByteArray v = id.toUtf8();
        const char *vals[] = {v.constData()};
        // Calls libpq directly because Outcome does not keep the column type, which is checked
        // below. Exactly one row and one boolean column may come back, so the answer cannot carry
        // the owner or the ledger's name.
        r = PQexecParams(c.get(), "SELECT ledger_id_taken($1)", 1, nullptr, vals, nullptr, nullptr, 0);
        QCOMPARE(PQresultStatus(r), PGRES_TUPLES_OK);
        QCOMPARE(PQntuples(r), 1);
        QCOMPARE(PQnfields(r), 1);
        QCOMPARE(PQftype(r, 0), Oid(16));  // boolean
        const QString got = QString::fromLatin1(PQgetvalue(r, 0, 0));
        PQclear(r);
        QCOMPARE(got, taken);
    }

    // The tool's refusals: one line, exit 1; a wrong command line: exit 2.
    void toolRefuses_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        // The same names as shopA_ and shopB_, built from the same process id.
        const QString a = QStringLiteral("tnt%1_a").arg(QCoreApplication::applicationPid());
        const QString b = QStringLiteral("tnt%1_b").arg(QCoreApplication::applicationPid());
        QTest::newRow("add an existing shop") << QStringList{u"add"_qs, a} << 1 << u"exists already"_qs;
        // qingbu_owner is a role but not a shop. Role names are shared by the whole cluster, so
        // any existing role blocks the name.
        QTest::newRow("add an existing role")
            << QStringList{u"add"_qs, u"qingbu_owner"_qs} << 1 << u"exists already"_qs;
        QTest::newRow("add upper case") << QStringList{u"add"_qs, u"Shop"_qs} << 1 << u"ill-formed"_qs;
        QTest::newRow("add a quote") << QStringList{u"add"_qs, u"a\"; DROP TABLE zhang; --"_qs} << 1
                                     << u"ill-formed"_qs;
        QTest::newRow("add a leading digit") << QStringList{u"add"_qs, u"1shop"_qs} << 1 << u"ill-formed"_qs;
        QTest::newRow("add 41 characters")
            << QStringList{u"add"_qs, QString(41, QLatin1Char('s'))} << 1 << u"ill-formed"_qs;
        QTest::newRow("add empty") << QStringList{u"add"_qs, QString()} << 1 << u"ill-formed"_qs;
        QTest::newRow("add reserved prefix")
            << QStringList{u"add"_qs, u"pg_shop"_qs} << 1 << u"ill-formed"_qs;
        // A001 is known and already A's, but one unknown id is enough to fail the whole command.
        QTest::newRow("assign an unknown ledger")
            << QStringList{u"assign"_qs, a, u"A001"_qs, u"Q404"_qs} << 1 << u"unknown ledger Q404"_qs;
        // assign gives out ledgers without an owner; it does not move one from another shop. The
        // message names the present owner.
        QTest::newRow("assign another shop's ledger")
            << QStringList{u"assign"_qs, a, u"B001"_qs} << 1 << (u"ledger B001 belongs to shop "_qs + b);
        // The text comes back unchanged in the message, so it was looked up as a plain value and
        // not run as SQL.
        QTest::newRow("assign a quote as ledger")
            << QStringList{u"assign"_qs, a, u"x'); --"_qs} << 1 << u"unknown ledger x'); --"_qs;
        QTest::newRow("assign to an unknown shop") << QStringList{u"assign"_qs, u"nobody_here"_qs, u"A001"_qs}
                                                   << 1 << u"unknown shop nobody_here"_qs;
        // The role exists, but only roles added as shops can be given ledgers.
        QTest::newRow("assign to the owner role") << QStringList{u"assign"_qs, u"qingbu_owner"_qs, u"A001"_qs}
                                                  << 1 << u"unknown shop qingbu_owner"_qs;
        QTest::newRow("remove an unknown shop")
            << QStringList{u"remove"_qs, u"nobody_here"_qs} << 1 << u"unknown shop nobody_here"_qs;
        // B owns B001 and B002, so the refusal points to the option that would remove them too.
        QTest::newRow("remove a shop with ledgers")
            << QStringList{u"remove"_qs, b} << 1 << u"--drop-ledgers"_qs;
        // From here down the command line itself is wrong: unknown command, or too few or too many
        // arguments. These give exit code 2 and the usage text.
        QTest::newRow("no command") << QStringList{} << 2 << u"usage"_qs;
        QTest::newRow("unknown command") << QStringList{u"frobnicate"_qs} << 2 << u"usage"_qs;
        QTest::newRow("add without a name") << QStringList{u"add"_qs} << 2 << u"usage"_qs;
        QTest::newRow("add two names") << QStringList{u"add"_qs, u"x"_qs, u"y"_qs} << 2 << u"usage"_qs;
        QTest::newRow("assign without a ledger") << QStringList{u"assign"_qs, a} << 2 << u"usage"_qs;
        QTest::newRow("remove without a name") << QStringList{u"remove"_qs} << 2 << u"usage"_qs;
        QTest::newRow("enable with an argument") << QStringList{u"enable"_qs, u"now"_qs} << 2 << u"usage"_qs;
    }
    void toolRefuses()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        const QString before = Digest();
        const ToolRun t = Tool(args);
        QCOMPARE(t.exitCode, exitCode);
        QVERIFY2(t.err.contains(says), qPrintable(t.err));
        // The usage text may take several lines, so the one-line rule holds for refusals with code
        // 1 only.
        if (exitCode == 1)
            QCOMPARE(t.err.trimmed().count(QLatin1Char('\n')), 0);
        // add prints the deployment lines on stdout, so a refused command must leave nothing there
        // that could be taken for a configuration.
        QVERIFY(t.out.isEmpty());
        QCOMPARE(Digest(), before);
    }

    // A shop removed with its ledgers: its rows in the three tables, its
    // ownership rows and its role go; nobody else's.
    void removeWithLedgers()
    {
        const ToolRun add = Tool({QStringLiteral("add"), shopC_});
        QVERIFY2(add.exitCode == 0, qPrintable(add.err));
        {
            // The inner block closes C's connection before the role is removed.
            Conn c = Connect(shopC_, PasswordOf(add.out), db_);
            QVERIFY(Register(c.get(), QStringLiteral("C001"), {QStringLiteral("C1"), QStringLiteral("C2")}));
        }
        // Counts the rows that are not C001's in one string. With the ledgers of the cases above
        // it is "10,3,4,5": ten entries, three operators, four ledger rows and five ownership
        // rows.
        const QString others = QStringLiteral(
            "SELECT (SELECT count(*) FROM zhang WHERE coalesce(MarkZb, ZBID) <> 'C001') || ',' || "
            "(SELECT count(*) FROM usrlst WHERE ZBID <> 'C001') || ',' || (SELECT count(*) FROM zblst WHERE "
            "ZBid <> "
            "'C001') || ',' || (SELECT count(*) FROM qingbu_ledger_owner WHERE ledger <> 'C001')");
        const QStringList before = Column(admin_.get(), others);
        // Without the option the shop is refused because it owns C001, and it must still be
        // complete for the next call.
        QCOMPARE(Tool({QStringLiteral("remove"), shopC_}).exitCode, 1);
        const ToolRun removed = Tool({QStringLiteral("remove"), shopC_, QStringLiteral("--drop-ledgers")});
        QVERIFY2(removed.exitCode == 0, qPrintable(removed.err));
        // The five counts are added up, and as none can be negative, 0 means that each of them is
        // 0: entries live and removed, operators, ledger row, ownership and the role itself.
        QCOMPARE(Column(admin_.get(),
                        QStringLiteral(
                            "SELECT (SELECT count(*) FROM zhang WHERE coalesce(MarkZb, ZBID) = 'C001') + "
                            "(SELECT count(*) FROM usrlst WHERE ZBID = 'C001') + (SELECT count(*) FROM "
                            "zblst WHERE ZBid = 'C001') + (SELECT count(*) FROM qingbu_ledger_owner "
                            "WHERE ledger = 'C001' OR shop = '%1') + (SELECT count(*) FROM pg_roles "
                            "WHERE rolname = '%1')")
                            .arg(shopC_)),
                 QStringList{QStringLiteral("0")});
        QCOMPARE(Column(admin_.get(), others), before);
    }

    // Operators or entries whose ledger has neither a row nor an owner (put
    // back from a copy, say): no shop takes them by registering their id.
    void orphanedIdsAreTaken()
    {
        // A live entry and nothing else for W001. X001 below has only an operator, and Y001 only a
        // removed entry that names it in its marker.
        QVERIFY(Run(admin_.get(), Sql::EntryInsert,
                    {QStringLiteral("W001"), QStringLiteral("管理员"), QStringLiteral("2026-03-01 09:00"),
                     QStringLiteral("W1"), QStringLiteral("桃"), QStringLiteral("1"), QString()})
                    .ok);
        QVERIFY(Run(admin_.get(), Sql::OperatorInsertFirst,
                    {QStringLiteral("X001"), QStringLiteral("管理员"), QString()})
                    .ok);
        QVERIFY(Run(admin_.get(), Sql::EntryInsert,
                    {QStringLiteral("管理员#Y001#2026-03-02 10:00"), QStringLiteral("管理员"),
                     QStringLiteral("2026-03-01 09:00"), QStringLiteral("Y1"), QStringLiteral("桃"),
                     QStringLiteral("1"), QString()})
                    .ok);
        Conn c = AsA();
        for (const QString &id : {QStringLiteral("W001"), QStringLiteral("X001"), QStringLiteral("Y001")}) {
            // The answer is yes although ZbLst has no such row, so the function must look at
            // operators and at live and removed entries as well.
            QCOMPARE(Column(c.get(), QStringLiteral("SELECT ledger_id_taken('%1')").arg(id)),
                     QStringList{QStringLiteral("t")});
            const QString before = Digest();
            const Outcome o =
                Run(c.get(), Sql::LedgerInsert,
                    {id, QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"),
                     QStringLiteral("自已注册"), QStringLiteral("2027-01-04"), QStringLiteral("您好！")});
            // The same code as for a ledger in use: the shop cannot tell an orphaned id from one
            // that belongs to somebody.
            QCOMPARE(o.sqlState, QStringLiteral("23505"));
            QCOMPARE(Digest(), before);
        }
        // Clears the rows for the next slot: enable refuses while entries have no owner, as V001
        // showed, and would not come on again there.
        QVERIFY(Run(admin_.get(),
                    QStringLiteral("DELETE FROM Zhang WHERE coalesce(MarkZb, ZBID) IN ('W001', 'Y001')"))
                    .ok);
        QVERIFY(Run(admin_.get(), QStringLiteral("DELETE FROM UsrLst WHERE ZBID = 'X001'")).ok);
    }

    // And the way back: disable, then the policies no longer apply.
    void disableAndEnableAgain()
    {
        QCOMPARE(Tool({QStringLiteral("disable")}).exitCode, 0);
        // One connection is used across both switches, which shows that they take effect in a
        // session that is already open.
        Conn c = AsA();
        // With the policies off, the shop's ordinary rights on the table reach B's ledger row too,
        // hence 1. After enable the same query gives 0.
        QVERIFY(Column(c.get(), QStringLiteral("SELECT count(*) FROM ZbLst WHERE ZBid = 'B001'")) ==
                QStringList{QStringLiteral("1")});
        QCOMPARE(Tool({QStringLiteral("enable")}).exitCode, 0);
        QCOMPARE(Column(c.get(), QStringLiteral("SELECT count(*) FROM ZbLst WHERE ZBid = 'B001'")),
                 QStringList{QStringLiteral("0")});
    }
};

QTEST_MAIN(TstTenant)
#include "tst_tenant.moc"
