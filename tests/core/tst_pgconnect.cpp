#include <QTest>

#include "core/AppState.h"
#include "core/ConnectString.h"
#include "core/PgConnect.h"
#include "core/ProcessGuard.h"

namespace {
QMap<QByteArray, QByteArray> AsMap(const PgKeywords &k)
{
    QMap<QByteArray, QByteArray> m;
    for (const auto &kv : k)
        m.insert(kv.first, kv.second);
    return m;
}
}  // namespace

// What a PostgreSQL connection asks libpq for: the encryption per the tls
// setting and the host, and nothing left to the environment.
class TstPgConnect : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keywordsPerTlsChoice_data()
    {
        QTest::addColumn<QString>("tls");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("ca");
        QTest::addColumn<QByteArray>("sslmode");
        QTest::addColumn<QByteArray>("channelBinding");
        QTest::addColumn<QByteArray>("rootCert");
        QTest::newRow("default, far host") << QString() << u"db.example.com"_qs << QString() << "require"_qba
                                           << "require"_qba << QByteArray();
        QTest::newRow("default, far address and port")
            << QString() << u"192.0.2.1:6432"_qs << QString() << "require"_qba
            << "require"_qba << QByteArray();
        QTest::newRow("default, loopback")
            << QString() << u"127.0.0.1:5432"_qs << QString() << "prefer"_qba << QByteArray() << QByteArray();
        // One far host among the loopback ones makes the default strict.
        QTest::newRow("default, loopback and a standby far away")
            << QString() << u"localhost,db2.example.com"_qs << QString() << "require"_qba
            << "require"_qba << QByteArray();
        QTest::newRow("require on loopback") << u"require"_qs << u"localhost"_qs << QString() << "require"_qba
                                             << "require"_qba << QByteArray();
        QTest::newRow("verify-full with its CA")
            << u"verify-full"_qs << u"db.example.com"_qs << u"/x/ca.crt"_qs << "verify-full"_qba
            << QByteArray() << "/x/ca.crt"_qba;
        QTest::newRow("verify-full, system bundle")
            << u"Verify-Full"_qs << u"db.example.com"_qs << QString() << "verify-full"_qba << QByteArray()
            << SystemCaBundle().toUtf8();
        QTest::newRow("prefer") << u"prefer"_qs << u"db.example.com"_qs << QString() << "prefer"_qba
                                << QByteArray() << QByteArray();
        QTest::newRow("off") << u"off"_qs << u"db.example.com"_qs << QString() << "disable"_qba
                             << QByteArray() << QByteArray();
    }
    void keywordsPerTlsChoice()
    {
        QFETCH(QString, tls);
        QFETCH(QString, server);
        QFETCH(QString, ca);
        QFETCH(QByteArray, sslmode);
        QFETCH(QByteArray, channelBinding);
        QFETCH(QByteArray, rootCert);
        AppState &a = App();
        a.ServerAddress = server;
        a.Db.tls = tls;
        a.Db.tlsCa = ca;
        const auto m = AsMap(PgConnectKeywords(a, 5));
        QCOMPARE(m.value("sslmode"), sslmode);
        QCOMPARE(m.value("channel_binding"), channelBinding);
        QCOMPARE(m.value("sslrootcert"), rootCert);
        // Only the keywords the program sets; no "options", which a pooler
        // refuses, and no set-up of the session beyond the encoding.
        const QList<QByteArray> allowed{"host",
                                        "port",
                                        "dbname",
                                        "user",
                                        "password",
                                        "client_encoding",
                                        "connect_timeout",
                                        "target_session_attrs",
                                        "sslmode",
                                        "channel_binding",
                                        "sslrootcert",
                                        "keepalives",
                                        "keepalives_idle",
                                        "keepalives_interval",
                                        "keepalives_count"};
        for (auto it = m.begin(); it != m.end(); ++it)
            QVERIFY2(allowed.contains(it.key()), it.key().constData());
        QCOMPARE(m.value("client_encoding"), "UTF8"_qba);
        QCOMPARE(m.value("keepalives_idle"), "30"_qba);
        QCOMPARE(m.contains("target_session_attrs"), server.contains(u','));
        a.Db.tls.clear();
        a.Db.tlsCa.clear();
    }

    // Inherited PG* variables leave the process; others stay.
    void libpqEnvironmentCleared()
    {
        qputenv("PGSSLMODE", "disable");
        qputenv("PGOPTIONS", "-c datestyle=SQL");
        qputenv("PGPASSWORD", "secret");
        qputenv("QINGBU_KEEP_ME", "1");
        const QStringList removed = ClearLibpqEnvironment();
        QVERIFY(removed.contains(u"PGSSLMODE"_qs));
        QVERIFY(removed.contains(u"PGPASSWORD"_qs));
        QVERIFY(!qEnvironmentVariableIsSet("PGSSLMODE"));
        QVERIFY(!qEnvironmentVariableIsSet("PGOPTIONS"));
        QVERIFY(!qEnvironmentVariableIsSet("PGPASSWORD"));
        QCOMPARE(qgetenv("QINGBU_KEEP_ME"), "1"_qba);
        qunsetenv("QINGBU_KEEP_ME");
    }
};

QTEST_GUILESS_MAIN(TstPgConnect)
#include "tst_pgconnect.moc"
