/*
 * Checks that the words of a failed database connection lead to the right DbReason, from three
 * sides. Fixed texts go straight into ReasonOf; real failures are provoked through libpq with one
 * setting spoiled; the same kind of failure is then sent through RunQuery, which leaves its
 * outcome and text in the shared AppState. The real connections need the server named by
 * QINGBU_TEST_PG and are skipped without it. As the gateway test changes that shared state,
 * cleanup() resets state and connection after each test.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <libpq-fe.h>

#include <QTest>

#include "core/AppState.h"
#include "core/ConnectionCheck.h"
#include "core/Gateway.h"
#include "support/TestEnv.h"

Q_DECLARE_METATYPE(DbOutcome)
Q_DECLARE_METATYPE(DbReason)

namespace {

// A loopback port with a listening socket that never accepts: the kernel
// completes the handshake and the server's first words never come.
class SilentPort {
public:
    // If any step fails the port stays 0, which a caller can test for; a socket already opened is
    // still closed by the destructor.
    SilentPort()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroing the address leaves the port at 0, which asks the kernel to pick a free one at
        // bind time.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // The order matters: the socket is bound, then set to listen, and only then is getsockname
        // asked which port the kernel chose. The first failure ends the chain. Nothing calls
        // accept, so a client's connection stays in the backlog.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            ::listen(fd_, 4) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        // The address holds the port in network byte order; libpq's port setting needs the plain
        // number.
        port_ = ntohs(a.sin_port);
    }
    ~SilentPort()
    {
        // The descriptor is negative when the socket could not be created, and then there is
        // nothing to close.
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would hold the same descriptor, and the second destructor would close a number that
    // may by then belong to something else.
    SilentPort(const SilentPort &) = delete;
    SilentPort &operator=(const SilentPort &) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A loopback port nothing listens on (taken and let go again).
int ClosedPort()
{
    // The number is read before p is destroyed at the return, which closes the socket. The result
    // is 0 if the socket could not be set up.
    const SilentPort p;
    return p.port();
}

// The test server's settings as a libpq connection string, with overrides
// appended (a later keyword wins).
QByteArray PgConnInfo(const QString &overrides)
{
    // The variable separates its settings with semicolons, libpq with spaces. So
    // "host=h;port=5432" with the override "port=1" becomes "host=h port=5432 port=1", and libpq
    // takes the port 1.
    QString info = qEnvironmentVariable("QINGBU_TEST_PG");
    info.replace(QLatin1Char(';'), QLatin1Char(' '));
    return (info + QLatin1Char(' ') + overrides).toUtf8();
}

// libpq's own words for a connection with those overrides ("" when it connected).
QString PgFailureText(const QString &overrides)
{
    // Blocks until the connection stands or has failed. A failed attempt also returns an object,
    // which holds the error text and has to be released.
    PGconn *conn = PQconnectdb(PgConnInfo(overrides).constData());
    // The message belongs to the connection, so it is copied into a QString before PQfinish frees
    // it.
    const QString text =
        PQstatus(conn) == CONNECTION_OK ? QString() : QString::fromUtf8(PQerrorMessage(conn));
    PQfinish(conn);
    return text;
}

QString Port(int port)
{
    return QStringLiteral("port=") + QString::number(port);
}

}  // namespace

// The reason the user is told for a failure, read from the drivers' words.
class TestConnectionReason : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    // QTest calls this after each test and each data row, also when a failed check left the test
    // early, so no settings or open connection reach the next one.
    void cleanup()
    {
        TestEnv::ResetState();
        ResetConnection();
    }

    // The texts as libpq 15, OpenSSL, the server, FreeTDS 1.3 and
    // Microsoft's driver give them (those the test server cannot produce
    // were taken from a server set up for them).
    void fromText_data()
    {
        QTest::addColumn<DbOutcome>("outcome");
        QTest::addColumn<QString>("text");
        QTest::addColumn<DbReason>("reason");
        // The values must go in the order of the columns above: outcome, text, reason.
        const auto row = [](const char *name, DbOutcome o, const QString &t, DbReason r) {
            QTest::newRow(name) << o << t << r;
        };
        const DbOutcome N = DbOutcome::NotSent;
        // The lead-in that libpq puts before many of its messages. It already contains "failed",
        // so that word alone cannot decide a reason, and the telling words stand in the middle of
        // the text.
        const QString at =
            QStringLiteral("connection to server at \"db.example\" (10.0.0.5), port 5432 failed: ");
        row("success", DbOutcome::Ok, QString(), DbReason::None);
        row("untrusted certificate", N, at + QStringLiteral("SSL error: certificate verify failed\n"),
            DbReason::Untrusted);
        row("untrusted, Microsoft", N,
            QStringLiteral("[Microsoft][ODBC Driver 18 for SQL Server]SSL Provider: [error:0A000086:SSL "
                           "routines::certificate verify failed:self-signed certificate]"),
            DbReason::Untrusted);
        row("untrusted, Schannel", N,
            QStringLiteral("The certificate chain was issued by an authority that is not trusted."),
            DbReason::Untrusted);
        row("host mismatch", N,
            at + QStringLiteral(
                     "server certificate for \"other.example\" does not match host name \"db.example\"\n"),
            DbReason::HostMismatch);
        // With several names in the certificate, the count comes between the name and the verb;
        // "does not match host name" still stands together.
        row("host mismatch, other names", N,
            at + QStringLiteral(
                     "server certificate for \"a.example\" (and 2 other names) does not match host name "
                     "\"db.example\"\n"),
            DbReason::HostMismatch);
        // The translated message comes without the English lead-in and has the host name at its
        // end, so nothing of the English pattern is left to match.
        row("host mismatch, zh_CN catalogue", N,
            QStringLiteral("\"other.example\"的服务器证书与主机名不匹配\"db.example\"\n"),
            DbReason::HostMismatch);
        row("host mismatch, Microsoft", N, QStringLiteral("The target principal name is incorrect."),
            DbReason::HostMismatch);
        row("no TLS", N, at + QStringLiteral("server does not support SSL, but SSL was required\n"),
            DbReason::NoTls);
        row("no TLS, zh_CN catalogue", N, QStringLiteral("服务器不支持 SSL, 但是要求使用 SSL\n"),
            DbReason::NoTls);
        // Channel binding is mentioned here too, but the cause is the missing TLS. The three
        // NoChannelBinding rows further down name the same feature without saying that SSL is not
        // in use.
        row("channel binding without TLS", N,
            at + QStringLiteral("channel binding required, but SSL not in use\n"), DbReason::NoTls);
        row("no TLS, SQL Server", N,
            QStringLiteral(
                "The instance of SQL Server you attempted to connect to does not support encryption."),
            DbReason::NoTls);
        row("no channel binding, SCRAM without PLUS", N,
            at + QStringLiteral(
                     "channel binding is required, but server did not offer an authentication method "
                     "that supports channel binding\n"),
            DbReason::NoChannelBinding);
        row("no channel binding, md5 or password", N,
            at + QStringLiteral(
                     "channel binding required but not supported by server's authentication request\n"),
            DbReason::NoChannelBinding);
        row("no channel binding, trust", N,
            at + QStringLiteral(
                     "channel binding required, but server authenticated client without channel binding\n"),
            DbReason::NoChannelBinding);
        row("wrong password", N,
            at + QStringLiteral("FATAL:  password authentication failed for user \"qingbu\"\n"),
            DbReason::WrongPassword);
        // A half-translated message: the English word Password stands inside a Chinese sentence.
        row("wrong password, zh_CN server", N,
            at + QStringLiteral("致命错误:  用户 \"qingbu\" Password 认证失败\n"), DbReason::WrongPassword);
        // A missing role is told as a wrong password, while a missing database has its own reason
        // and a missing relation is Other. So "does not exist" decides nothing without the noun
        // before it.
        row("no such role", N, at + QStringLiteral("FATAL:  role \"nobody\" does not exist\n"),
            DbReason::WrongPassword);
        row("no password", N, QStringLiteral("fe_sendauth: no password supplied\n"), DbReason::WrongPassword);
        // Two messages in one text: the failed login has to count before the "Unable to connect"
        // that follows it, which alone would suggest an unreachable server.
        row("wrong password, SQL Server", N,
            QStringLiteral("[FreeTDS][SQL Server]Login failed for user 'sa'. [FreeTDS][SQL Server]Unable to "
                           "connect to data source"),
            DbReason::WrongPassword);
        row("refused", N,
            at + QStringLiteral(
                     "Connection refused\n\tIs the server running on that host and accepting TCP/IP "
                     "connections?\n"),
            DbReason::Unreachable);
        row("refused, zh_CN", N, QStringLiteral("连接到\"10.0.0.5\"上的服务器，端口5432失败：拒绝连接\n"),
            DbReason::Unreachable);
        row("no route", N, at + QStringLiteral("No route to host\n"), DbReason::Unreachable);
        row("unknown host", N,
            QStringLiteral(
                "could not translate host name \"db.example\" to address: Name or service not known\n"),
            DbReason::Unreachable);
        // This text also ends in "does not exist", yet it speaks of the server and not of a
        // database or role.
        row("unreachable, FreeTDS", N,
            QStringLiteral(
                "[FreeTDS][SQL Server]Unable to connect: Adaptive Server is unavailable or does not "
                "exist"),
            DbReason::Unreachable);
        row("connect timeout", N, at + QStringLiteral("timeout expired\n"), DbReason::Timeout);
        row("login timeout, ODBC", N, QStringLiteral("[FreeTDS][SQL Server]Login timeout expired"),
            DbReason::Timeout);
        row("the gateway's deadline", DbOutcome::Lost, QStringLiteral("no answer from the server in time"),
            DbReason::Timeout);
        // A lost connection without any text counts as a timeout; with the words of a closed
        // connection, as in the row "lost connection", it is Other.
        row("lost without words", DbOutcome::Lost, QString(), DbReason::Timeout);
        row("database missing", N, at + QStringLiteral("FATAL:  database \"ledgers\" does not exist\n"),
            DbReason::NoDatabase);
        row("database missing, zh_CN server", N, QStringLiteral("致命错误:  数据库 \"ledgers\" 不存在\n"),
            DbReason::NoDatabase);
        // The text ends in "The login failed", but the database that cannot be opened is the
        // reason to be told, not the password.
        row("database missing, SQL Server", N,
            QStringLiteral(
                "[FreeTDS][SQL Server]Cannot open database \"ledgers\" requested by the login. The login "
                "failed."),
            DbReason::NoDatabase);
        // The outcome is Refused, so the server had the statement and rejected it; this is no
        // connection failure, although the words resemble the missing database.
        row("a refused statement", DbOutcome::Refused,
            QStringLiteral("ERROR:  relation \"zblst\" does not exist"), DbReason::Other);
        row("lost connection", DbOutcome::Lost, QStringLiteral("server closed the connection unexpectedly"),
            DbReason::Other);
        row("damaged file", DbOutcome::Corrupt, QStringLiteral("database disk image is malformed"),
            DbReason::Other);
    }
    void fromText()
    {
        QFETCH(DbOutcome, outcome);
        QFETCH(QString, text);
        QFETCH(DbReason, reason);
        QCOMPARE(ReasonOf(outcome, text), reason);
        // Every failure is told in words; a success has none.
        QCOMPARE(ReasonText(ReasonOf(outcome, text)).isEmpty(), reason == DbReason::None);
    }

    // What libpq itself says against the test server.
    void fromLibpq_data()
    {
        QTest::addColumn<QString>("overrides");
        QTest::addColumn<DbReason>("reason");
        QTest::newRow("wrong password") << QStringLiteral("password=wrong") << DbReason::WrongPassword;
        QTest::newRow("database missing")
            << QStringLiteral("dbname=qingbu_no_such_db") << DbReason::NoDatabase;
        // The port is picked while the table is built, before the first row runs. It replaces only
        // the port, so the host in QINGBU_TEST_PG has to be this machine for the closed port to be
        // the one that is tried.
        QTest::newRow("refused port") << Port(ClosedPort()) << DbReason::Unreachable;
        // Expects a test server that offers no TLS; against one that does, the connection would
        // succeed and the row would fail.
        QTest::newRow("no TLS when required") << QStringLiteral("sslmode=require") << DbReason::NoTls;
        QTest::newRow("channel binding without TLS")
            << QStringLiteral("sslmode=disable channel_binding=require") << DbReason::NoTls;
    }
    void fromLibpq()
    {
        // Has to come before the connection attempt: with the variable empty, libpq would fall
        // back on its own defaults and might reach some other server.
        if (qEnvironmentVariableIsEmpty("QINGBU_TEST_PG"))
            QSKIP("no PostgreSQL test server (QINGBU_TEST_PG)");
        QFETCH(QString, overrides);
        QFETCH(DbReason, reason);
        const QString text = PgFailureText(overrides + QStringLiteral(" connect_timeout=5"));
        QVERIFY2(!text.isEmpty(), "the connection was expected to fail");
        // Compared inside QVERIFY2 so that a mismatch prints libpq's actual words, which are what
        // the reading has to be adapted to.
        QVERIFY2(ReasonOf(DbOutcome::NotSent, text) == reason, qPrintable(text));
    }

    // A server that takes the connection and never answers runs into
    // libpq's connect_timeout.
    void fromLibpqTimeout()
    {
        if (qEnvironmentVariableIsEmpty("QINGBU_TEST_PG"))
            QSKIP("no PostgreSQL test server (QINGBU_TEST_PG)");
        // Has to live until the attempt is over; once the socket is closed the port would refuse
        // the connection instead of keeping it waiting.
        const SilentPort silent;
        QVERIFY(silent.port() > 0);
        const QString text = PgFailureText(Port(silent.port()) + QStringLiteral(" connect_timeout=2"));
        // The raw words are checked first, so that a failure of another kind is not taken for the
        // timeout.
        QVERIFY2(text.contains(QLatin1String("timeout expired")), qPrintable(text));
        QCOMPARE(ReasonOf(DbOutcome::NotSent, text), DbReason::Timeout);
    }

    // The same failures through the gateway, whose words wrap the driver's.
    void fromGateway_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("database");
        QTest::addColumn<int>("port");
        QTest::addColumn<DbReason>("reason");
        QString host;
        int port = 0;
        // Only the port is used here. Without a test server the rows are still built, and
        // fromGateway() skips them.
        TestDb::PgServer(host, port);
        // Each row spoils a single setting, here the password, then the database, then the port,
        // so the reason can only come from that one.
        QTest::newRow("wrong password")
            << QStringLiteral("wrong") << QStringLiteral("qingbu_test") << port << DbReason::WrongPassword;
        QTest::newRow("database missing") << QStringLiteral("qingbu") << QStringLiteral("qingbu_no_such_db")
                                          << port << DbReason::NoDatabase;
        QTest::newRow("refused port") << QStringLiteral("qingbu") << QStringLiteral("qingbu_test")
                                      << ClosedPort() << DbReason::Unreachable;
    }
    void fromGateway()
    {
        QString host;
        int serverPort = 0;
        if (!TestDb::PgServer(host, serverPort))
            QSKIP("no PostgreSQL test server (QINGBU_TEST_PG)");
        QFETCH(QString, password);
        QFETCH(QString, database);
        QFETCH(int, port);
        QFETCH(DbReason, reason);
        AppState &a = App();
        a.Db.backend = QStringLiteral("postgresql");
        // The port is the row's own, not serverPort, as one row needs a port where nothing
        // listens.
        a.ServerAddress = host + QLatin1Char(':') + QString::number(port);
        a.DatabaseName = database;
        a.DbUserId = QStringLiteral("qingbu");
        a.DbPassword = password;
        // Drops the connection held so far, so that the query below has to open one with the
        // settings just made.
        ResetConnection();
        // The statement itself does not matter: it makes the gateway connect, and since that fails
        // the outcome is NotSent, not Refused.
        const DbResult r = RunQuery(QStringLiteral("SELECT 1"));
        QCOMPARE(r.outcome, DbOutcome::NotSent);
        // Reads the outcome and text that the gateway left in the shared state, not those in r.
        QVERIFY2(ReasonOf(a.DbLastOutcome, a.DbLastError) == reason, qPrintable(a.DbLastError));
        a.Db.backend = QStringLiteral("sqlite");
    }
};

QTEST_GUILESS_MAIN(TestConnectionReason)
#include "tst_connectionreason.moc"
