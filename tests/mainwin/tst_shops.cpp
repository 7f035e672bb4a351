/*
 * Runs the registration window, the entry store and the audit window against a PostgreSQL database
 * made for this run, under two login roles in turn. What the program sees under a role's policies
 * is compared with what a separate administrator connection reads from the same tables. Set-up
 * creates the database, the schema, the roles and the row policies in that order, and clean-up
 * drops the database before the roles. Two further tests use a fresh schema from the shared test
 * support to show how the program copes when the ownership function or the marker columns are
 * absent. Without QINGBU_TEST_PG nothing here runs.
 */
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include "admin/AdminEntry.h"
#include "admin/FakeMain.h"
#include "core/AppState.h"
#include "core/EntryStore.h"
#include "core/Gateway.h"
#include "core/Sql.h"
#include "grid/GridList.h"
#include "platform/Form.h"
#include "platform/Ui.h"
#include "reports/ZmSh.h"
#include "support/Controls.h"
#include "support/RoundTrips.h"
#include "support/TestEnv.h"

using namespace TestControls;

// Two shops on one PostgreSQL server kept apart by its row-level policies
// (sql/postgresql-tenant.sql), each through the program under its own login:
// registration, entries, removal, correction and the audit trail work for
// each, and neither sees nor takes the other's ledger.

namespace {

// Compared word for word with what the window shows, both when the number is already taken at the
// first step and when it is lost between the steps.
const QString kTaken = QStringLiteral("该联系方式已被其他用户注册，请换一个！");
const QString kLedgerA = QStringLiteral("13800000001");
const QString kLedgerB = QStringLiteral("13900000002");

// Port 0 stands for not given, and ReadServer() then reports that no server is configured.
struct Server {
    QString host;
    int port = 0;
    QString user;
    QString password;
};

// Reads a text such as host=db;port=5433;user=u;password=p. Key names are matched in any letter
// case, unknown ones are passed over, and an empty part between two semicolons is skipped. User
// and password may be missing; host and port may not.
bool ReadServer(Server &s)
{
    const QString env = qEnvironmentVariable("QINGBU_TEST_PG");
    if (env.isEmpty())
        return false;
    for (const QString &part : env.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString key = part.section(QLatin1Char('='), 0, 0).trimmed().toLower();
        // Takes everything after the first equals sign, so password=a=b gives a=b. A semicolon
        // cannot be part of a value, because the text was split there before.
        const QString value = part.section(QLatin1Char('='), 1).trimmed();
        if (key == QLatin1String("host"))
            s.host = value;
        else if (key == QLatin1String("port"))
            s.port = value.toInt();
        else if (key == QLatin1String("user"))
            s.user = value;
        else if (key == QLatin1String("password"))
            s.password = value;
    }
    // A port that is not a number became 0 in toInt() and is turned down here together with a
    // missing one.
    return !s.host.isEmpty() && s.port > 0;
}

// Names of this run: databases and roles are the cluster's, and other tests
// run beside this one.
QString Unique(const char *what)
{
    // Process 4711 gets qingbu_shops_4711_db, for example. The names consist of lower-case
    // letters, digits and underscores, so they can stand unquoted in SQL and read the same when
    // PostgreSQL returns them.
    return QStringLiteral("qingbu_shops_%1_%2")
        .arg(QCoreApplication::applicationPid())
        .arg(QLatin1String(what));
}

template <class W>
W *child(QDialog &d, const QString &name)
{
    W *w = d.findChild<W *>(name);
    if (!w)
        qWarning("no control %s", qPrintable(name));
    return w;
}
// isHidden() tells whether the frame itself was hidden, even if the dialog around it is not on the
// screen; isVisible() would be false for each frame once the dialog has closed. Frame 0 is the
// contact step and frame 1 the name step; -1 means that all three are hidden.
int visibleFrame(QDialog &d)
{
    for (int i = 0; i < 3; ++i)
        if (!child<QFrame>(d, ControlName(QStringLiteral("Frm"), i))->isHidden())
            return i;
    return -1;
}
// Fills in the first step and confirms it. What follows depends on the number: the name step for a
// free one, a message for one that is taken, or the end of the window for the shop's own.
void confirmContact(QDialog &d, const QString &contact)
{
    child<QComboBox>(d, QStringLiteral("CmbLX"))->setCurrentIndex(0);
    child<QLineEdit>(d, QStringLiteral("TxtZbID"))->setText(contact);
    child<QPushButton>(d, ControlName(QStringLiteral("Cmd"), 3))->click();
}
void confirmName(QDialog &d, const QString &name)
{
    child<QLineEdit>(d, QStringLiteral("TxtZbNm"))->setText(name);
    child<QPushButton>(d, ControlName(QStringLiteral("Cmd"), 5))->click();
}
// The last step; its button sets off the writing of the ledger, so anything that is to happen
// before that must be done ahead of this call.
void confirmType(QDialog &d)
{
    child<QRadioButton>(d, ControlName(QStringLiteral("Opt"), 1))->setChecked(true);
    child<QPushButton>(d, ControlName(QStringLiteral("Cmd"), 0))->click();
}

// The cells of the audit grid's data lines.
QList<QStringList> AuditCells(const GridList &lst)
{
    QList<QStringList> out;
    // Leaves out three lines at the top and four at the bottom. In a grid of ten lines that leaves
    // 3, 4 and 5, and of these the ones without an id are skipped as well.
    for (int i = 3; i < lst.count() - 4; ++i) {
        if (lst.id(i).isEmpty())
            continue;
        QStringList cells = lst.line(i).split(QStringLiteral("│"));
        // A line that ends in the separator gives one empty cell too many after the split. It is
        // removed so that the cell positions match the columns.
        if (!cells.isEmpty() && cells.last().trimmed().isEmpty())
            cells.removeLast();
        for (QString &c : cells)
            c = c.trimmed();
        out.append(cells);
    }
    return out;
}

}  // namespace

// The tests of the separated shops share the database made in initTestCase(), while those for
// servers without the function or the columns ask TestDb for a fresh one. rows(), sql() and
// planAs() work as the administrator; RunQuery() and the windows work as whoever connectAs() named
// last.
class TestShops : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init() { TestEnv::ResetState(); }
    void cleanup() { TestEnv::ResetState(); }

    void twoShops();
    void serverWithoutTheFunction();
    void serverWithoutTheMarkColumns();
    void administratorsLedger();

private:
    // The default database is the one to be connected to while the run's own does not exist yet or
    // is being dropped. sql() passes db_ instead.
    bool psql(const QStringList &args, const QString &db = QStringLiteral("postgres"));
    bool sql(const QString &statement) { return psql({QStringLiteral("-c"), statement}, db_); }
    // The rows as the superuser sees them, every value as text.
    QList<QStringList> rows(const QString &statement, const QVariantList &params = {});
    void connectAs(const QString &role, const QString &password);
    // Registers `ledger` through the registration window; the messages it showed.
    QStringList registerLedger(FakeMain &main, const QString &ledger, const QString &name,
                               int *frame = nullptr);
    // Saves three entries, removes the first and corrects the second; the ids.
    void writeEntries(const QString &ledger, QStringList &ids);
    QList<QStringList> audit(const QString &ledger, int *statements);
    // The generic plan of a catalogue statement as `role` would run it, with
    // sequential scans ruled out: which index conditions the policy leaves it.
    QString planAs(const QString &role, const QString &statement, const QStringList &values);

    Server server_;
    QString db_;
    QString roleA_;
    QString roleB_;
    // Set once the database exists, so that a skipped run does not try to drop what it never made.
    bool made_ = false;
};

bool TestShops::psql(const QStringList &args, const QString &db)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The password travels in the environment, so psql neither asks for it nor shows it among its
    // arguments, which the warning below prints.
    env.insert(QStringLiteral("PGPASSWORD"), server_.password);
    env.insert(QStringLiteral("PGOPTIONS"), QStringLiteral("-c client_min_messages=warning"));
    p.setProcessEnvironment(env);
    // -X keeps a personal psqlrc out of the run. ON_ERROR_STOP makes psql stop at the first failed
    // statement of a script and return a non-zero exit code; without it a half-executed script
    // would count as a success.
    p.start(QStringLiteral("psql"),
            QStringList{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                        QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-h"), server_.host,
                        QStringLiteral("-p"), QString::number(server_.port), QStringLiteral("-U"),
                        server_.user, QStringLiteral("-d"), db} +
                args);
    // Waiting comes first because exit status and code mean something only once the process has
    // ended. The wait also fails if psql could not be started or needs longer than two minutes.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("psql %s: %s", qPrintable(args.join(QLatin1Char(' '))),
                 p.readAllStandardError().constData());
        return false;
    }
    return true;
}

// Reads through the administrator's connection, which row policies do not restrict. A failed
// statement is logged and gives an empty list, so it fails a comparison that expects rows.
QList<QStringList> TestShops::rows(const QString &statement, const QVariantList &params)
{
    QList<QStringList> out;
    // The false asks for the connection as it stands, without opening it on the way.
    QSqlQuery q(QSqlDatabase::database(Unique("admin"), false));
    q.prepare(statement);
    for (const QVariant &v : params)
        q.addBindValue(v);
    if (!q.exec()) {
        qWarning("%s: %s", qPrintable(statement), qPrintable(q.lastError().text()));
        return out;
    }
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << q.value(i).toString();
        out << row;
    }
    return out;
}

void TestShops::initTestCase()
{
    TestEnv::Init();
    // A skip in initTestCase() leaves out all the tests of the class, though cleanupTestCase()
    // still runs.
    if (!ReadServer(server_))
        QSKIP("no PostgreSQL configured");
    db_ = Unique("db");
    roleA_ = Unique("a");
    roleB_ = Unique("b");
    // template0 is used because it lets the new database have an encoding of its own, whatever
    // template1 on this server was created with.
    QVERIFY(psql({QStringLiteral("-c"),
                  QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(db_)}));
    // Set before the schema is loaded, so the database is dropped at the end even if one of the
    // next steps fails.
    made_ = true;
    const QString sqlDir = TestEnv::SourceDir() + QStringLiteral("/sql/");
    QVERIFY(psql({QStringLiteral("-f"), sqlDir + QStringLiteral("postgresql.sql")}, db_));
    // The shared roles may be in the making by another test: a second run
    // finds them.
    if (!psql({QStringLiteral("-f"), sqlDir + QStringLiteral("postgresql-tenant.sql")}, db_))
        QVERIFY(psql({QStringLiteral("-f"), sqlDir + QStringLiteral("postgresql-tenant.sql")}, db_));
    for (const QString &role : {roleA_, roleB_}) {
        // Both places of %1 take the role name, so the password is pw- followed by the role;
        // twoShops() builds it the same way. Membership in qingbu_shop gives the login the rights
        // granted to that role.
        QVERIFY(sql(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'pw-%1' IN ROLE qingbu_shop").arg(role)));
        QVERIFY(sql(QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2").arg(db_, role)));
    }
    // ENABLE switches the policies on for ordinary roles, FORCE for the owner of the table too. A
    // superuser passes them by in either case, which rows() depends on.
    for (const char *table : {"ZbLst", "UsrLst", "Zhang"}) {
        QVERIFY(sql(QStringLiteral("ALTER TABLE %1 ENABLE ROW LEVEL SECURITY").arg(QLatin1String(table))));
        QVERIFY(sql(QStringLiteral("ALTER TABLE %1 FORCE ROW LEVEL SECURITY").arg(QLatin1String(table))));
    }
    // Has a name of its own, so it stays open under the administrator while the program's
    // connection is reset and changes its login.
    QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), Unique("admin"));
    admin.setHostName(server_.host);
    admin.setPort(server_.port);
    admin.setUserName(server_.user);
    admin.setPassword(server_.password);
    admin.setDatabaseName(db_);
    QVERIFY2(admin.open(), qPrintable(admin.lastError().text()));
}

void TestShops::cleanupTestCase()
{
    TestEnv::ResetState();
    ResetConnection();
    // The connection is missing if the run was skipped. It has to be closed and removed before the
    // database it is connected to is dropped.
    if (QSqlDatabase::contains(Unique("admin"))) {
        QSqlDatabase::database(Unique("admin"), false).close();
        QSqlDatabase::removeDatabase(Unique("admin"));
    }
    if (!made_)
        return;
    // FORCE ends sessions that are still connected. The database goes first because the roles hold
    // the CONNECT right on it, and PostgreSQL refuses to drop a role while such a grant exists.
    psql({QStringLiteral("-c"), QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(db_)});
    psql({QStringLiteral("-c"), QStringLiteral("DROP ROLE IF EXISTS %1").arg(roleA_)});
    psql({QStringLiteral("-c"), QStringLiteral("DROP ROLE IF EXISTS %1").arg(roleB_)});
}

// Drops the current connection and then sets the new values. Nothing is opened here; the next
// statement the program sends does so under the new role.
void TestShops::connectAs(const QString &role, const QString &password)
{
    ResetConnection();
    AppState &a = App();
    a.Db.backend = QStringLiteral("postgresql");
    a.Db.odbcConnectString.clear();
    a.ServerAddress = server_.host + QLatin1Char(':') + QString::number(server_.port);
    a.DatabaseName = db_;
    a.DbUserId = role;
    a.DbPassword = password;
}

QStringList TestShops::registerLedger(FakeMain &main, const QString &ledger, const QString &name, int *frame)
{
    Q_UNUSED(main);
    Ui::Script script;
    // The handler is set up before RunRegistration() opens the window and follows the frame that
    // shows after the contact step. Frame 1 means the number is free, so name and type are
    // confirmed. Otherwise the frame is reported, and the window is closed by its button if it is
    // still open: it is after a refusal, but not after the shop's own number, which ends the
    // registration by itself.
    Drive(script, QStringLiteral("ZbTyp"), [&](QDialog &d) {
        confirmContact(d, ledger);
        if (visibleFrame(d) == 1) {
            confirmName(d, name);
            confirmType(d);
            return;
        }
        if (frame)
            *frame = visibleFrame(d);
        if (d.isVisible())
            child<QPushButton>(d, ControlName(QStringLiteral("Cmd"), 2))->click();
    });
    RunRegistration();
    if (!script.unexpected.isEmpty())
        qWarning("unexpected: %s", qPrintable(script.unexpected.join(QLatin1Char(' '))));
    return script.takeTexts();
}

// Leaves ids with four elements: 0 is the removed entry, 1 the one corrected, 2 the one left alone
// and 3 the entry that replaces number 1. The callers rely on these positions. A failed check
// leaves this function alone, so they ask currentTestFailed() afterwards.
void TestShops::writeEntries(const QString &ledger, QStringList &ids)
{
    TestEnv::OpenLedger(ledger, QString());
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString prefix = EntryIdPrefix(today);
    EntryStore store;
    ids.clear();
    for (int i = 0; i < 3; ++i) {
        // The three entries are one minute apart, 10:00 to 10:02, with the quantities 1, 2 and 3
        // and numbered notes, so that each can be told apart in the tables and in the trail.
        EntryRow row{ledger,
                     QStringLiteral("管理员"),
                     today + QStringLiteral(" 10:0%1").arg(i),
                     QString(),
                     QStringLiteral("苹果"),
                     double(i + 1),
                     QStringLiteral("第%1笔").arg(i + 1)};
        const EntryStore::Outcome o = store.add(row, prefix, 100 * i);
        QVERIFY2(o.stored(), qPrintable(o.reason));
        ids << o.id;
    }
    const EntryStore::Outcome removed = EntryStore::remove(ledger, {ids.at(0)}, QStringLiteral("管理员"));
    QVERIFY2(removed.stored() || removed.result == EntryStore::Result::Stored, qPrintable(removed.reason));
    QCOMPARE(removed.gone, 0);
    EntryRow fixed{
        ledger, QStringLiteral("管理员"), today + QStringLiteral(" 10:01"), QString(), QStringLiteral("苹果"),
        20,     QStringLiteral("改")};
    // A correction does not overwrite the entry. It stores the new values under an id of their
    // own, which is returned here, and keeps the old row with a mark.
    const EntryStore::Outcome corrected = store.correct(ids.at(1), fixed, prefix, 1000);
    QVERIFY2(corrected.stored(), qPrintable(corrected.reason));
    ids << corrected.id;
}

// Opens the ledger for today, starts the audit window's query with button 0 and reads the grid. An
// empty list is returned only if the window also gave its message that there are no data. If the
// message and the grid disagree, the texts are added as an extra row, which makes the caller's
// comparison fail.
QList<QStringList> TestShops::audit(const QString &ledger, int *statements)
{
    TestEnv::OpenLedger(ledger, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    Ui::Script script;
    ZmSh &w = form<ZmSh>();
    w.showModeless();
    QTest::mouseClick(Cmd(w, 0), Qt::LeftButton);
    const QStringList texts = script.takeTexts();
    *statements = w.lastRunStatements();
    QList<QStringList> cells = AuditCells(*Find<GridList>(w, "Lst"));
    w.close();
    // An empty trail says so, and only then.
    if (texts != (cells.isEmpty() ? QStringList{QStringLiteral("没有符合条件的数据！")} : QStringList()))
        cells.append(texts);
    return cells;
}

QString TestShops::planAs(const QString &role, const QString &statement, const QStringList &values)
{
    QString numbered;
    int n = 0;
    // PREPARE wants numbered parameters, so the first question mark becomes $1, the second $2 and
    // so on. Each question mark is replaced, so the statement must not have one inside a text
    // constant.
    for (const QChar c : statement)
        numbered += c == QLatin1Char('?') ? QStringLiteral("$%1").arg(++n) : QString(c);
    QStringList quoted;
    // The values go into the EXECUTE text itself and are therefore quoted here, with a quote
    // inside a value doubled.
    for (const QString &v : values)
        quoted << QLatin1Char('\'') + QString(v).replace(QLatin1Char('\''), QStringLiteral("''")) +
                      QLatin1Char('\'');
    QSqlQuery q(QSqlDatabase::database(Unique("admin"), false));
    QString plan;
    // The role comes first so that the statement is planned under its policies. On tables of a few
    // rows the planner would favour a sequential scan, hence the second step. The generic plan
    // keeps $1 and $2 in its conditions instead of the values, and that is what the callers search
    // for. EXPLAIN without ANALYZE does not run the statement.
    const QStringList steps{QStringLiteral("SET ROLE ") + role, QStringLiteral("SET enable_seqscan = off"),
                            QStringLiteral("SET plan_cache_mode = force_generic_plan"),
                            QStringLiteral("PREPARE plan_probe AS ") + numbered,
                            QStringLiteral("EXPLAIN (COSTS OFF) EXECUTE plan_probe(") +
                                quoted.join(QStringLiteral(", ")) + QLatin1Char(')')};
    for (const QString &step : steps) {
        if (!q.exec(step)) {
            qWarning("%s: %s", qPrintable(step), qPrintable(q.lastError().text()));
            break;
        }
        while (q.next())
            plan += q.value(0).toString() + QLatin1Char('\n');
    }
    // Runs even after a failed step, because rows() uses the same connection and has to be the
    // administrator again. DEALLOCATE frees the name plan_probe for the next call.
    for (const char *undo : {"DEALLOCATE ALL", "RESET plan_cache_mode", "RESET enable_seqscan", "RESET ROLE"})
        q.exec(QLatin1String(undo));
    return plan.toLower();
}

// The phases build on one another: shop A fills its ledger, B is kept from it and sets up its own,
// A finds its data unchanged, and last B loses a number in the middle of a registration. The
// counts in the later phases include the rows of the earlier ones.
void TestShops::twoShops()
{
    const QString pwA = QStringLiteral("pw-") + roleA_;
    const QString pwB = QStringLiteral("pw-") + roleB_;

    // ---- shop A: registration, entries, removal, correction, audit ----
    connectAs(roleA_, pwA);
    // Installed anew before each registration, so that calls holds what this one reported and
    // nothing from the one before.
    FakeMain *main = &FakeMain::install();
    qint64 trips = 0;
    QStringList texts;
    trips = RoundTrips([&] { texts = registerLedger(*main, kLedgerA, QStringLiteral("甲店")); });
    QCOMPARE(texts, QStringList());
    QCOMPARE(main->calls, QStringList{QStringLiteral("ledgerAdded(") + kLedgerA + QStringLiteral(",甲店)")});
    // existence test, the id's owner, server time, ledger, first operator
    QCOMPARE(trips, 5);
    QCOMPARE(rows(QStringLiteral("SELECT ZBid, ZbNm FROM ZbLst")),
             (QList<QStringList>{{kLedgerA, QStringLiteral("甲店")}}));
    QCOMPARE(rows(QStringLiteral("SELECT ZBID, Usr FROM UsrLst")),
             (QList<QStringList>{{kLedgerA, QStringLiteral("管理员")}}));
    // The registration also recorded who owns the id: the shop is the name of the login role.
    QCOMPARE(rows(QStringLiteral("SELECT ledger, shop FROM qingbu_ledger_owner")),
             (QList<QStringList>{{kLedgerA, roleA_}}));

    // The shop's own number joins its ledger as before: no second row.
    main = &FakeMain::install();
    // The name typed here would differ from the stored one, but the name step is not reached; the
    // call below still carries the name already in the table.
    QCOMPARE(registerLedger(*main, kLedgerA, QStringLiteral("不用")), QStringList());
    QCOMPARE(main->calls, QStringList{QStringLiteral("ledgerAdded(") + kLedgerA + QStringLiteral(",甲店)")});
    QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM ZbLst")), (QList<QStringList>{{QStringLiteral("1")}}));

    QStringList idsA;
    writeEntries(kLedgerA, idsA);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(rows(QStringLiteral("SELECT ID, SL FROM Zhang WHERE ZBID = ? ORDER BY ID"), {kLedgerA}),
             (QList<QStringList>{{idsA.at(2), QStringLiteral("3")}, {idsA.at(3), QStringLiteral("20")}}));
    // In a marked row ZBID no longer holds the plain ledger but a marker whose parts are separated
    // by number signs. Its first part is the operator for a removed entry and the id of the
    // replacement for a corrected one, while MarkZb yields the ledger.
    QCOMPARE(
        rows(QStringLiteral("SELECT ID, split_part(ZBID, '#', 1) FROM Zhang WHERE MarkZb = ? ORDER BY ID"),
             {kLedgerA}),
        (QList<QStringList>{{idsA.at(0), QStringLiteral("管理员")}, {idsA.at(1), idsA.at(3)}}));
    // Three entries and one replacement make four rows: neither the removal nor the correction
    // deletes anything.
    QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM Zhang")), (QList<QStringList>{{QStringLiteral("4")}}));

    int statements = 0;
    const QList<QStringList> trailA = audit(kLedgerA, &statements);
    // The trail has the removed entry, the corrected one and its replacement. The third entry was
    // not touched and is missing from it.
    QCOMPARE(trailA.size(), 3);
    QCOMPARE(trailA.at(0).mid(1, 6),
             (QStringList{QStringLiteral("管理员"), QStringLiteral("苹果"), QStringLiteral("1"),
                          QStringLiteral("第1笔"), QStringLiteral("删除"), QStringLiteral("管理员")}));
    QCOMPARE(trailA.at(1).mid(2, 4), (QStringList{QStringLiteral("苹果"), QStringLiteral("2"),
                                                  QStringLiteral("第2笔"), QStringLiteral("修改")}));
    QCOMPARE(trailA.at(2).mid(2, 3),
             (QStringList{QStringLiteral("苹果"), QStringLiteral("20"), QStringLiteral("改")}));
    // One statement finds the marked rows, the other fetches the replacements by their ids; the
    // plans of both are examined next.
    QCOMPARE(statements, 2);
    // Under the policy the audit read and the id probe still reach their
    // rows through an index of their own conditions, not the policy's alone.
    const Sql::AuditStatements &auditSql = Sql::AuditSql(QStringLiteral("postgresql"));
    // The dates need not match any entry, since the statement is planned and not run.
    const QString marked =
        planAs(roleA_, auditSql.marked,
               {kLedgerA, QStringLiteral("2024-05-01 00:00"), QStringLiteral("2024-05-31 23:59")});
    QVERIFY2(
        marked.contains(QStringLiteral("index cond: (((markzb)::text = $1) and ((markstamp)::text >= $2)")),
        qPrintable(marked));
    // The head ends inside an open list of ids, which is closed here with a single placeholder.
    const QString byId =
        planAs(roleA_, auditSql.rowsByIdHead + QStringLiteral("?)"), {kLedgerA, kLedgerA, idsA.at(0)});
    QVERIFY2(byId.contains(QStringLiteral("index cond: ((id)::text =")), qPrintable(byId));
    // The first two values bound a range of ids, and the plan has to use both bounds in its index
    // condition; the pattern with the ledger can be no more than a filter on the rows found.
    const QString probe = planAs(roleA_, Sql::EntryIdsTaken,
                                 {idsA.at(0), idsA.at(2), QLatin1Char('%') + kLedgerA + QLatin1Char('%')});
    QVERIFY2(probe.contains(QStringLiteral("index cond: (((id)::text >= $1) and ((id)::text <= $2))")),
             qPrintable(probe));

    // ---- shop B: A's ledger is nowhere in its view, nor to be taken ----
    connectAs(roleB_, pwB);
    // The policy does not raise an error. A's rows are simply absent for B, so each query succeeds
    // with no rows.
    QCOMPARE(RunQuery(Sql::LedgerNameOf, {kLedgerA}).count(), 0);
    QCOMPARE(
        RunQuery(Sql::LedgerOpenWithOperators(CurrentDialect().serverNow()), {kLedgerA, kLedgerA}).count(),
        0);
    QCOMPARE(RunQuery(Sql::ItemList, {kLedgerA}).count(), 0);
    int frame = -1;
    main = &FakeMain::install();
    // The existence test finds nothing because the row is hidden from B. The question about the
    // id's owner is what reveals that the number is taken, before any name is asked for.
    trips = RoundTrips([&] { texts = registerLedger(*main, kLedgerA, QStringLiteral("乙冒"), &frame); });
    QCOMPARE(texts, QStringList{kTaken});
    QCOMPARE(frame, 0);
    QCOMPARE(trips, 2);  // the existence test, then the id's owner
    QVERIFY(main->calls.isEmpty());
    QCOMPARE(App().DialogReply, QString());
    QCOMPARE(rows(QStringLiteral("SELECT ZBid, ZbNm FROM ZbLst")),
             (QList<QStringList>{{kLedgerA, QStringLiteral("甲店")}}));
    QCOMPARE(rows(QStringLiteral("SELECT ledger, shop FROM qingbu_ledger_owner")),
             (QList<QStringList>{{kLedgerA, roleA_}}));
    QCOMPARE(audit(kLedgerA, &statements), QList<QStringList>());

    main = &FakeMain::install();
    QCOMPARE(registerLedger(*main, kLedgerB, QStringLiteral("乙店")), QStringList());
    QCOMPARE(main->calls, QStringList{QStringLiteral("ledgerAdded(") + kLedgerB + QStringLiteral(",乙店)")});
    QCOMPARE(rows(QStringLiteral("SELECT ZBid, ZbNm FROM ZbLst ORDER BY ZBid")),
             (QList<QStringList>{{kLedgerA, QStringLiteral("甲店")}, {kLedgerB, QStringLiteral("乙店")}}));
    QCOMPARE(rows(QStringLiteral("SELECT ledger, shop FROM qingbu_ledger_owner ORDER BY ledger")),
             (QList<QStringList>{{kLedgerA, roleA_}, {kLedgerB, roleB_}}));
    QStringList idsB;
    writeEntries(kLedgerB, idsB);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(rows(QStringLiteral("SELECT ID FROM Zhang WHERE ZBID = ? ORDER BY ID"), {kLedgerB}),
             (QList<QStringList>{{idsB.at(2)}, {idsB.at(3)}}));
    QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM Zhang WHERE MarkZb = ?"), {kLedgerB}),
             (QList<QStringList>{{QStringLiteral("2")}}));
    QCOMPARE(audit(kLedgerB, &statements).size(), 3);
    // Has no condition at all and still returns one ledger, although the check above found two in
    // the table.
    QCOMPARE(RunQuery(QStringLiteral("SELECT ZBid FROM ZbLst")).rows, (QList<QStringList>{{kLedgerB}}));

    // ---- shop A again: B's ledger is not in its view ----
    connectAs(roleA_, pwA);
    QCOMPARE(RunQuery(Sql::LedgerNameOf, {kLedgerB}).count(), 0);
    QCOMPARE(RunQuery(Sql::ItemList, {kLedgerB}).count(), 0);
    QCOMPARE(RunQuery(QStringLiteral("SELECT ZBid FROM ZbLst")).rows, (QList<QStringList>{{kLedgerA}}));
    // By now the table holds eight entries, four from each shop; under A's login the count stops
    // at four.
    QCOMPARE(RunQuery(QStringLiteral("SELECT count(*) FROM Zhang")).value(), QStringLiteral("4"));
    QCOMPARE(audit(kLedgerB, &statements), QList<QStringList>());
    // Equal cell for cell to the trail read before B had written anything.
    QCOMPARE(audit(kLedgerA, &statements), trailA);
    main = &FakeMain::install();
    QCOMPARE(registerLedger(*main, kLedgerB, QStringLiteral("甲冒"), &frame), QStringList{kTaken});
    QCOMPARE(frame, 0);
    QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM ZbLst")), (QList<QStringList>{{QStringLiteral("2")}}));

    // B between the steps while the number becomes A's: the same message,
    // back at the contact step.
    connectAs(roleB_, pwB);
    const QString raced = QStringLiteral("13600000004");
    main = &FakeMain::install();
    Ui::Script script;
    int after = -1;
    Drive(script, QStringLiteral("ZbTyp"), [&](QDialog &d) {
        // The number is still free at this point, so B gets past the contact and the name step.
        confirmContact(d, raced);
        confirmName(d, QStringLiteral("乙二"));
        // The owner is entered by hand because a ledger row inserted by the administrator does not
        // record one, as administratorsLedger() shows.
        QVERIFY(
            sql(QStringLiteral("INSERT INTO qingbu_ledger_owner VALUES ('%1', '%2')").arg(raced, roleA_)));
        QVERIFY(sql(QStringLiteral("INSERT INTO ZbLst (ZBid, ZbNm) VALUES ('%1', '甲二')").arg(raced)));
        confirmType(d);
        after = visibleFrame(d);
        child<QPushButton>(d, ControlName(QStringLiteral("Cmd"), 2))->click();
    });
    RunRegistration();
    QCOMPARE(script.takeTexts(), QStringList{kTaken});
    QCOMPARE(after, 0);
    QVERIFY(main->calls.isEmpty());
    QCOMPARE(rows(QStringLiteral("SELECT ZbNm FROM ZbLst WHERE ZBid = ?"), {raced}),
             (QList<QStringList>{{QStringLiteral("甲二")}}));
    // Nothing of B's attempt remains: the first operator, which a registration also writes, is not
    // there.
    QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM UsrLst WHERE ZBID = ?"), {raced}),
             (QList<QStringList>{{QStringLiteral("0")}}));
}

// A server without the separation: ledger_id_taken is refused, the
// connection stays, and the registration goes on as before.
void TestShops::serverWithoutTheFunction()
{
    if (!TestDb::UseFreshPostgres())
        QSKIP("no PostgreSQL configured");
    FakeMain &main = FakeMain::install();
    QStringList texts;
    // Five round trips, as in shop A's first registration: the refused question about the owner
    // costs one like an answered one, and no reconnection is added.
    const qint64 trips = RoundTrips([&] { texts = registerLedger(main, kLedgerA, QStringLiteral("账")); });
    QCOMPARE(texts, QStringList());
    QCOMPARE(main.calls, QStringList{QStringLiteral("ledgerAdded(") + kLedgerA + QStringLiteral(",账)")});
    QCOMPARE(trips, 5);
    QCOMPARE(TestDb::Rows(QStringLiteral("SELECT ZBid FROM ZbLst")), (QList<QStringList>{{kLedgerA}}));
}

// A PostgreSQL schema made before the marker's stored columns: the audit
// trail falls back on the marker's text, one statement more.
void TestShops::serverWithoutTheMarkColumns()
{
    if (!TestDb::UseFreshPostgres())
        QSKIP("no PostgreSQL configured");
    // Takes the table back to the older form before the entries are written, so both the marking
    // and the reading have to manage with ZBID alone.
    QVERIFY(TestDb::Exec(QStringLiteral("ALTER TABLE Zhang DROP COLUMN MarkZb, DROP COLUMN MarkStamp")));
    QStringList ids;
    writeEntries(kLedgerA, ids);
    int statements = 0;
    const QList<QStringList> trail = audit(kLedgerA, &statements);
    QCOMPARE(statements, 3);
    // The columns back, as sql/postgresql-tenant.sql adds them, for the same trail in two.
    QVERIFY(
        TestDb::Exec(QStringLiteral("ALTER TABLE Zhang ADD COLUMN MarkZb VARCHAR(120) GENERATED ALWAYS AS "
                                    "(CASE WHEN strpos(ZBID, '#') > 0 "
                                    "THEN split_part(ZBID, '#', -2) END) STORED")));
    // For a marker ending in #L1#2024-05-01 10:00, the second part from the end gives the ledger
    // L1 and the last 16 characters give the time. Unmarked rows have no number sign and get null
    // in both columns. As the columns are generated and stored, the rows written before are filled
    // in too.
    QVERIFY(TestDb::Exec(
        QStringLiteral("ALTER TABLE Zhang ADD COLUMN MarkStamp VARCHAR(16) GENERATED ALWAYS AS (CASE WHEN "
                       "strpos(ZBID, '#') > 0 THEN right(ZBID, 16) END) STORED")));
    // The second audit runs on a new connection and then needs two statements again instead of
    // three.
    ResetConnection();
    QCOMPARE(trail.size(), 3);
    QCOMPARE(audit(kLedgerA, &statements), trail);
    QCOMPARE(statements, 2);
}

// A ledger row the administrator (a superuser, a member of every role)
// inserts is no shop's registration: stored, and owned by nobody yet.
void TestShops::administratorsLedger()
{
    // Sent through psql, so neither the program nor a shop's login takes part.
    QVERIFY(sql(QStringLiteral("INSERT INTO ZbLst (ZBid, ZbNm) VALUES ('13700000003', '总部')")));
    QCOMPARE(rows(QStringLiteral("SELECT ZbNm FROM ZbLst WHERE ZBid = '13700000003'")),
             (QList<QStringList>{{QStringLiteral("总部")}}));
    QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM qingbu_ledger_owner WHERE ledger = '13700000003'")),
             (QList<QStringList>{{QStringLiteral("0")}}));
    // The row is taken out again because twoShops() counts the ledgers of this same database.
    QVERIFY(sql(QStringLiteral("DELETE FROM ZbLst WHERE ZBid = '13700000003'")));
}

// The test class is declared in this source file, so the moc output is included after it.
QTEST_MAIN(TestShops)
#include "tst_shops.moc"
