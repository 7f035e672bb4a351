// The program's own connection, with the encryption settings left at their
// default, against a man in the middle on a server address that is not
// loopback (the default there is require with channel binding). Runs
// through scripts/in-netns, which gives it a network of its own with the
// server on 192.0.2.1; elsewhere it skips.

#include <QElapsedTimer>
#include <QTest>

#include "core/AppState.h"
#include "core/ConnectString.h"
#include "core/Gateway.h"
#include "core/Sql.h"
#include "support/FaultProxy.h"
#include "support/MitmProxy.h"
#include "support/TestEnv.h"

Q_DECLARE_METATYPE(MitmProxy::Setup)

namespace {

const QString kServerAddress = QStringLiteral("192.0.2.1");

}  // namespace

class TstTls : public QObject {
    Q_OBJECT

    QString host_;
    int port_ = 0;
    QString tlsDir_;
    QString ca_;

    MitmProxy::Setup ownCertificate(const QString &name) const
    {
        MitmProxy::Setup s;
        s.clientTls = MitmProxy::ClientTls::OwnCertificate;
        s.certFile = tlsDir_ + QLatin1Char('/') + name + QStringLiteral(".crt");
        s.keyFile = tlsDir_ + QLatin1Char('/') + name + QStringLiteral(".key");
        s.listenAddress = kServerAddress;
        return s;
    }
    // The program's settings for the test server, at address; the
    // encryption settings as given.
    void useServer(const QString &address, const QString &tls = QString(), const QString &tlsCa = QString())
    {
        AppState &a = App();
        a.Db.backend = QStringLiteral("postgresql");
        a.ServerAddress = address;
        a.DatabaseName = QStringLiteral("qingbu_test");
        a.DbUserId = QStringLiteral("qingbu");
        a.DbPassword = QStringLiteral("qingbu");
        a.Db.tls = tls;
        a.Db.tlsCa = tlsCa;
        ResetConnection();
    }

private Q_SLOTS:
    void initTestCase()
    {
        TestEnv::Init();
        if (!qEnvironmentVariableIsEmpty("QINGBU_NETNS_UNAVAILABLE"))
            QSKIP(qPrintable(QStringLiteral("no network of its own: ") +
                             qEnvironmentVariable("QINGBU_NETNS_UNAVAILABLE")));
        if (qEnvironmentVariableIsEmpty("QINGBU_TEST_PG_CA"))
            QSKIP("run through scripts/in-netns (as root): it sets up the server on 192.0.2.1");
        for (const QString &part : qEnvironmentVariable("QINGBU_TEST_PG").split(QLatin1Char(';'))) {
            if (part.startsWith(QLatin1String("host=")))
                host_ = part.mid(5);
            else if (part.startsWith(QLatin1String("port=")))
                port_ = part.mid(5).toInt();
        }
        QCOMPARE(host_, kServerAddress);
        ca_ = qEnvironmentVariable("QINGBU_TEST_PG_CA");
        tlsDir_ = qEnvironmentVariable("QINGBU_TEST_PG_TLS");
    }
    void cleanupTestCase() { ResetConnection(); }

    // Each attack: the database cannot be opened and the man in the middle
    // read neither a statement nor a password. Each of them gets through
    // libpq's own default (sslmode=prefer, channel binding only when
    // offered), which the program no longer leaves in force.
    void manInTheMiddleIsRefused_data()
    {
        QTest::addColumn<MitmProxy::Setup>("setup");
        MitmProxy::Setup strip;
        strip.listenAddress = kServerAddress;
        strip.serverTls = true;
        MitmProxy::Setup scramOnly = ownCertificate(QStringLiteral("selfsigned"));
        scramOnly.auth = MitmProxy::Auth::ScramWithoutPlus;
        scramOnly.serverTls = true;
        MitmProxy::Setup cleartext = strip;
        cleartext.auth = MitmProxy::Auth::AskCleartext;
        MitmProxy::Setup md5 = strip;
        md5.auth = MitmProxy::Auth::AskMd5;
        QTest::newRow("TLS stripped") << strip;
        // The relay's own connection to the server in the clear: the server
        // offers no channel binding, and the client's certificate check is
        // all that is left.
        QTest::newRow("self-signed certificate") << ownCertificate(QStringLiteral("selfsigned"));
        QTest::newRow("untrusted CA") << ownCertificate(QStringLiteral("untrusted"));
        QTest::newRow("trusted CA, wrong host") << ownCertificate(QStringLiteral("wronghost"));
        QTest::newRow("SCRAM without PLUS") << scramOnly;
        QTest::newRow("cleartext password asked") << cleartext;
        QTest::newRow("MD5 password asked") << md5;
    }
    void manInTheMiddleIsRefused()
    {
        QFETCH(MitmProxy::Setup, setup);
        MitmProxy relay(host_, port_, setup);
        useServer(relay.address());
        const DbResult r = RunQuery(Sql::DatabaseOpen);
        ResetConnection();
        QVERIFY(relay.connectionsSeen() > 0);
        const bool refused = !r.ok() && !relay.readStatement() && !relay.readPassword();
        QVERIFY2(refused, qPrintable(QStringLiteral("opened: %1, statements read: %2, passwords read: %3")
                                         .arg(r.ok())
                                         .arg(relay.statements().join(QStringLiteral(" | ")))
                                         .arg(relay.passwords().size())));
    }

    // Straight to the server: the default and verify-full with the test CA
    // open the database, under TLS.
    void serverItselfOpens_data()
    {
        QTest::addColumn<QString>("tls");
        QTest::addColumn<bool>("withCa");
        QTest::newRow("default") << QString() << false;
        QTest::newRow("verify-full with the test CA") << QStringLiteral("verify-full") << true;
    }
    void serverItselfOpens()
    {
        QFETCH(QString, tls);
        QFETCH(bool, withCa);
        useServer(host_ + QLatin1Char(':') + QString::number(port_), tls, withCa ? ca_ : QString());
        const DbResult open = RunQuery(Sql::DatabaseOpen);
        QVERIFY2(open.ok(), qPrintable(open.error));
        const DbResult ssl =
            RunQuery(QStringLiteral("SELECT CASE WHEN ssl THEN 'on' ELSE 'off' END, version FROM pg_stat_ssl "
                                    "WHERE pid = pg_backend_pid()"));
        QVERIFY2(ssl.ok(), qPrintable(ssl.error));
        QCOMPARE(ssl.value(0, 0), QStringLiteral("on"));
        QCOMPARE(ssl.value(0, 1), QStringLiteral("TLSv1.3"));
        ResetConnection();
    }

    // Opening the database 40 ms away, through the relay on 192.0.2.1: how
    // many round trips the program's connection takes, and how long.
    void openOverFarLink()
    {
        FaultProxy relay(host_, port_, kServerAddress);
        relay.delay(40);
        useServer(relay.address(), QStringLiteral("verify-full"), ca_);
        QElapsedTimer t;
        t.start();
        const DbResult open = RunQuery(Sql::DatabaseOpen);
        const qint64 ms = t.elapsed();
        QVERIFY2(open.ok(), qPrintable(open.error));
        const int trips = relay.roundTrips();
        qInfo("opened 40 ms away under verify-full: %d round trips, %lld ms", trips, ms);
        // TCP, SSLRequest, TLS 1.3 (with the key share asked again), the
        // start-up, two SCRAM messages, the statement: at least 8.
        QVERIFY2(trips >= 8, qPrintable(QString::number(trips)));
        QVERIFY2(ms >= qint64(trips - 1) * 40, qPrintable(QString::number(ms)));
        relay.resetCounts();
        t.restart();
        QVERIFY(RunQuery(Sql::DatabaseOpen).ok());
        qInfo("the next statement on the open connection: %d round trip(s), %lld ms", relay.roundTrips(),
              t.elapsed());
        ResetConnection();
    }
};

QTEST_GUILESS_MAIN(TstTls)
#include "tst_tls.moc"
