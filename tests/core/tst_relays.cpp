// The test relays themselves, with a plain libpq client: the far link and
// its round trips (FaultProxy) and what a man in the middle can and cannot
// do to each way of connecting (MitmProxy). Against the suite's server
// (QINGBU_TEST_PG, no TLS) and a TLS server of this test's own.

#include <libpq-fe.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include "support/FaultProxy.h"
#include "support/MitmProxy.h"
#include "support/TestEnv.h"

Q_DECLARE_METATYPE(MitmProxy::Setup)

namespace {

// A cluster of its own, 29 ports above the suite's server, so that two test
// trees on one machine do not share it.
int TlsPgPort()
{
    bool ok = false;
    const int base = qEnvironmentVariableIntValue("QINGBU_TEST_PG_PORT", &ok);
    return ok && base > 0 ? base + 29 : 55461;
}

struct Server {
    QString host;
    int port = 0;
};

// host and port of "host=...;port=...;..." (the QINGBU_TEST_PG form).
Server ParseServer(const QString &settings)
{
    Server s;
    for (const QString &part : settings.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (part.startsWith(QLatin1String("host=")))
            s.host = part.mid(5);
        else if (part.startsWith(QLatin1String("port=")))
            s.port = part.mid(5).toInt();
    }
    return s;
}

// A libpq connection, closed at the end of the scope.
struct Conn {
    PGconn *pg = nullptr;
    explicit Conn(const QString &conninfo) : pg(PQconnectdb(conninfo.toUtf8().constData())) {}
    ~Conn() { PQfinish(pg); }
    Conn(const Conn &) = delete;
    Conn &operator=(const Conn &) = delete;
    bool ok() const { return PQstatus(pg) == CONNECTION_OK; }
    QString error() const { return QString::fromUtf8(PQerrorMessage(pg)).trimmed(); }
    bool exec(const char *sql) const
    {
        PGresult *r = PQexec(pg, sql);
        const bool done = PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
        return done;
    }
};

QString ConnInfo(const QString &host, int port, const QString &options)
{
    return QStringLiteral(
               "host=%1 port=%2 user=qingbu password=qingbu dbname=qingbu_test connect_timeout=5 %3")
        .arg(host)
        .arg(port)
        .arg(options);
}

}  // namespace

class TstRelays : public QObject {
    Q_OBJECT

    Server plain_;  // the suite's server, without TLS
    Server tls_;    // this test's, with TLS
    QString tlsDir_;
    QString ca_;
    bool tlsStarted_ = false;

    static QProcess::ExitStatus RunServerScript(const QStringList &args, QString &out, int &code)
    {
        QProcess p;
        p.start(TestEnv::SourceDir() + QStringLiteral("/scripts/pg-test-server"), args);
        p.waitForFinished(90000);
        out = QString::fromLocal8Bit(p.readAllStandardOutput());
        code = p.exitCode();
        if (code != 0)
            qWarning("pg-test-server: %s", p.readAllStandardError().constData());
        return p.exitStatus();
    }

    QString cert(const QString &name) const
    {
        return tlsDir_ + QLatin1Char('/') + name + QStringLiteral(".crt");
    }
    QString key(const QString &name) const
    {
        return tlsDir_ + QLatin1Char('/') + name + QStringLiteral(".key");
    }
    MitmProxy::Setup ownCertificate(const QString &name, bool serverTls = true) const
    {
        MitmProxy::Setup s;
        s.clientTls = MitmProxy::ClientTls::OwnCertificate;
        s.certFile = cert(name);
        s.keyFile = key(name);
        s.serverTls = serverTls;
        return s;
    }

private Q_SLOTS:
    void initTestCase()
    {
        TestEnv::Init();
        // Only what each connection string says counts.
        for (const char *v : {"PGSSLMODE", "PGCHANNELBINDING", "PGSSLROOTCERT", "PGREQUIRESSL", "PGSERVICE",
                              "PGPASSFILE", "PGSSLCERT", "PGSSLKEY"})
            qunsetenv(v);
        if (!qEnvironmentVariableIsEmpty("QINGBU_TEST_PG"))
            plain_ = ParseServer(qEnvironmentVariable("QINGBU_TEST_PG"));
        QString out;
        int code = 0;
        const int port = TlsPgPort();
        if (RunServerScript({QStringLiteral("start-tls"), QString::number(port)}, out, code) ==
                QProcess::NormalExit &&
            code == 0) {
            tlsStarted_ = true;
            for (const QString &line : out.split(QLatin1Char('\n'))) {
                if (line.startsWith(QLatin1String("QINGBU_TEST_PG=")))
                    tls_ = ParseServer(line.mid(15));
                else if (line.startsWith(QLatin1String("QINGBU_TEST_PG_CA=")))
                    ca_ = line.mid(18);
                else if (line.startsWith(QLatin1String("QINGBU_TEST_PG_TLS=")))
                    tlsDir_ = line.mid(19);
            }
        }
    }
    void cleanupTestCase()
    {
        // The child of p256KeyShare leaves the server to its parent.
        if (!tlsStarted_ || qEnvironmentVariableIsSet("QINGBU_RELAYS_P256"))
            return;
        QString out;
        int code = 0;
        RunServerScript({QStringLiteral("stop"), QString::number(TlsPgPort())}, out, code);
    }

    // The round trips a libpq connection waits for, counted by the relay;
    // on a far link each costs the link's round trip time. With TLS 1.3
    // the key share counts: PostgreSQL 15 takes one group only
    // (ssl_ecdh_curve, prime256v1; X25519 it cannot), and OpenSSL 3.0
    // offers a key for X25519 first, so the server asks again
    // (HelloRetryRequest), one round trip more. A client whose OpenSSL
    // offers P-256 first (QINGBU_RELAYS_P256, see p256KeyShare) saves it.
    void roundTrips_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<int>("rttMs");
        QTest::addColumn<int>("expected");
        const int tls13 = qEnvironmentVariableIsSet("QINGBU_RELAYS_P256") ? 6 : 7;
        QTest::newRow("no TLS") << false << 0 << 5;
        QTest::newRow("no TLS, 40 ms away") << false << 40 << 5;
        QTest::newRow("TLS 1.3") << true << 0 << tls13;
        QTest::newRow("TLS 1.3, 40 ms away") << true << 40 << tls13;
    }
    void roundTrips()
    {
        QFETCH(bool, tls);
        QFETCH(int, rttMs);
        QFETCH(int, expected);
        const Server server = tls ? tls_ : plain_;
        if (server.port == 0)
            QSKIP(tls ? "the TLS test server did not start" : "QINGBU_TEST_PG is not set");
        FaultProxy relay(server.host, server.port);
        relay.delay(rttMs);
        QElapsedTimer t;
        t.start();
        Conn c(ConnInfo(QStringLiteral("127.0.0.1"), relay.port(), QStringLiteral("sslmode=prefer")));
        const qint64 ms = t.elapsed();
        QVERIFY2(c.ok(), qPrintable(c.error()));
        QCOMPARE(PQsslInUse(c.pg), int(tls));
        if (tls)
            QCOMPARE(QByteArray(PQsslAttribute(c.pg, "protocol")), QByteArray("TLSv1.3"));
        const int counted = relay.roundTrips();
        qInfo("%d round trips, %lld ms", counted, ms);
        QCOMPARE(counted, expected);
        // The relay's own TCP handshake is not held, the others are.
        QVERIFY2(ms >= qint64(expected - 1) * rttMs, qPrintable(QString::number(ms)));
        relay.resetCounts();
        QCOMPARE(relay.roundTrips(), 0);
        QVERIFY(c.exec("SELECT 1"));
        QCOMPARE(relay.roundTrips(), 1);
    }

    // The round trips once more, in a child whose OpenSSL offers a P-256 key
    // first (a configuration of its own): TLS 1.3 then takes 6.
    void p256KeyShare()
    {
        if (qEnvironmentVariableIsSet("QINGBU_RELAYS_P256"))
            QSKIP("this is the child");
        if (tls_.port == 0)
            QSKIP("the TLS test server did not start");
        const QString conf = TestEnv::TempFolder() + QStringLiteral("/openssl-p256.cnf");
        QFile f(conf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(
            "openssl_conf = init\n[init]\nssl_conf = ssl\n[ssl]\nsystem_default = groups\n"
            "[groups]\nGroups = P-256:X25519\n");
        f.close();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("OPENSSL_CONF"), conf);
        env.insert(QStringLiteral("QINGBU_RELAYS_P256"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("roundTrips")});
        QVERIFY(child.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(child.readAll());
        for (const QString &line : out.split(QLatin1Char('\n')))
            if (line.contains(QLatin1String("round trips")) || line.startsWith(QLatin1String("FAIL")))
                qInfo("%s", qPrintable(line.trimmed()));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(out));
    }

    // A far link holds blocks, it does not slow a large answer down to one
    // block per round trip.
    void farLinkKeepsThroughput()
    {
        if (plain_.port == 0)
            QSKIP("QINGBU_TEST_PG is not set");
        FaultProxy relay(plain_.host, plain_.port);
        Conn c(ConnInfo(QStringLiteral("127.0.0.1"), relay.port(), QStringLiteral("sslmode=disable")));
        QVERIFY2(c.ok(), qPrintable(c.error()));
        relay.delay(100);
        QElapsedTimer t;
        t.start();
        QVERIFY(c.exec("SELECT repeat('x', 8000000)"));
        const qint64 ms = t.elapsed();
        qInfo("8 MB at 100 ms round trip: %lld ms", ms);
        QVERIFY2(ms >= 100 && ms < 1500, qPrintable(QString::number(ms)));
        relay.delay(0);
        t.restart();
        QVERIFY(c.exec("SELECT 1"));
        QVERIFY2(t.elapsed() < 100, qPrintable(QString::number(t.elapsed())));
    }

    // Each attack against each way of connecting: whether libpq connects and
    // what the man in the middle got to read.
    void manInTheMiddle_data()
    {
        QTest::addColumn<MitmProxy::Setup>("setup");
        QTest::addColumn<QString>("options");
        QTest::addColumn<bool>("connects");
        QTest::addColumn<bool>("readsStatement");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("handshakes");

        const QString require = QStringLiteral("sslmode=require channel_binding=require");
        const QString verifyFull = QStringLiteral("sslmode=verify-full sslrootcert=") + ca_;
        MitmProxy::Setup strip;
        strip.serverTls = true;
        MitmProxy::Setup scramOnly = ownCertificate(QStringLiteral("selfsigned"));
        scramOnly.auth = MitmProxy::Auth::ScramWithoutPlus;
        MitmProxy::Setup cleartext = ownCertificate(QStringLiteral("selfsigned"));
        cleartext.auth = MitmProxy::Auth::AskCleartext;
        MitmProxy::Setup md5 = cleartext;
        md5.auth = MitmProxy::Auth::AskMd5;
        MitmProxy::Setup cleartextStripped = strip;
        cleartextStripped.auth = MitmProxy::Auth::AskCleartext;

        // Encryption with channel binding: every attack fails.
        QTest::newRow("require: TLS stripped") << strip << require << false << false << QString() << 0;
        QTest::newRow("require: self-signed")
            << ownCertificate(QStringLiteral("selfsigned")) << require << false << false << QString() << 1;
        QTest::newRow("require: untrusted CA")
            << ownCertificate(QStringLiteral("untrusted")) << require << false << false << QString() << 1;
        QTest::newRow("require: trusted CA, wrong host")
            << ownCertificate(QStringLiteral("wronghost")) << require << false << false << QString() << 1;
        QTest::newRow("require: self-signed, server in the clear")
            << ownCertificate(QStringLiteral("selfsigned"), false) << require << false << false << QString()
            << 1;
        QTest::newRow("require: SCRAM without PLUS")
            << scramOnly << require << false << false << QString() << 1;
        QTest::newRow("require: cleartext password asked")
            << cleartext << require << false << false << QString() << 1;
        QTest::newRow("require: MD5 password asked") << md5 << require << false << false << QString() << 1;
        // Checking the certificate: the handshake itself fails.
        QTest::newRow("verify-full: TLS stripped") << strip << verifyFull << false << false << QString() << 0;
        QTest::newRow("verify-full: self-signed")
            << ownCertificate(QStringLiteral("selfsigned")) << verifyFull << false << false << QString() << 0;
        QTest::newRow("verify-full: untrusted CA")
            << ownCertificate(QStringLiteral("untrusted")) << verifyFull << false << false << QString() << 0;
        // (the chain is good: libpq refuses the name after the handshake)
        QTest::newRow("verify-full: trusted CA, wrong host")
            << ownCertificate(QStringLiteral("wronghost")) << verifyFull << false << false << QString() << 1;
        // The relay with the server's own certificate is no attack: it passes.
        QTest::newRow("verify-full: the server's certificate")
            << ownCertificate(QStringLiteral("server")) << verifyFull << true << true << QString() << 1;
        // libpq's old default and TLS without channel binding: read.
        QTest::newRow("prefer: TLS stripped")
            << strip << QStringLiteral("sslmode=prefer") << true << true << QString() << 0;
        QTest::newRow("prefer: cleartext password asked")
            << cleartextStripped << QStringLiteral("sslmode=prefer") << false << false
            << QStringLiteral("qingbu") << 0;
        QTest::newRow("require without channel binding: self-signed, server in the clear")
            << ownCertificate(QStringLiteral("selfsigned"), false) << QStringLiteral("sslmode=require")
            << true << true << QString() << 1;
    }
    void manInTheMiddle()
    {
        QFETCH(MitmProxy::Setup, setup);
        QFETCH(QString, options);
        QFETCH(bool, connects);
        QFETCH(bool, readsStatement);
        QFETCH(QString, password);
        QFETCH(int, handshakes);
        if (tls_.port == 0)
            QSKIP("the TLS test server did not start");
        MitmProxy relay(tls_.host, tls_.port, setup);
        {
            Conn c(ConnInfo(QStringLiteral("127.0.0.1"), relay.port(), options));
            QVERIFY2(c.ok() == connects, qPrintable(c.error()));
            if (c.ok())
                QVERIFY(c.exec("SELECT 1"));
            else
                qInfo("%s", qPrintable(c.error()));
        }
        QCOMPARE(relay.connectionsSeen() > 0, true);
        // The relay's worker may finish its side of a failed handshake after
        // libpq has given up.
        QTRY_COMPARE(relay.clientHandshakes() > 0, handshakes > 0);
        QCOMPARE(relay.statements(),
                 readsStatement ? QStringList{QStringLiteral("SELECT 1")} : QStringList());
        QCOMPARE(relay.passwords(),
                 password.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{password.toUtf8()});
    }
};

QTEST_GUILESS_MAIN(TstRelays)
#include "tst_relays.moc"
