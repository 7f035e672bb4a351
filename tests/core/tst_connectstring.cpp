/*
 * Feeds comma-separated server addresses to SplitPgHosts and semicolon-separated attributes to
 * OdbcExtraAttributes, and compares the texts they return. QTest runs each data slot before the
 * slot it is named after, which then fetches one row at a time by column name. Both calls are
 * checked on their arguments and results alone, with no application object and no server.
 */
#include <QTest>

#include "core/ConnectString.h"

// The addresses an administrator gives for a standby setup, and the extra
// ODBC attributes of an availability group.
class TestConnectString : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pgHosts_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("hosts");
        QTest::addColumn<QString>("ports");
        QTest::addColumn<int>("count");
        QTest::newRow("one host") << QStringLiteral("db1") << QStringLiteral("db1") << QString() << 1;
        QTest::newRow("one host with port")
            << QStringLiteral("db1:6432") << QStringLiteral("db1") << QStringLiteral("6432") << 1;
        QTest::newRow("primary and standby")
            << QStringLiteral("10.0.0.1:5432,10.0.0.2:5433") << QStringLiteral("10.0.0.1,10.0.0.2")
            << QStringLiteral("5432,5433") << 2;
        // Hosts and ports are matched by position, so once one host names a port the others need
        // an entry too: "a:6000, b" gives "6000,5432".
        QTest::newRow("a host without port takes the default")
            << QStringLiteral("a:6000, b") << QStringLiteral("a,b") << QStringLiteral("6000,5432") << 2;
        // With no port anywhere the list stays empty instead of becoming "5432,5432".
        QTest::newRow("no ports at all") << QStringLiteral("a,b") << QStringLiteral("a,b") << QString() << 2;
        QTest::newRow("IPv6 in brackets")
            << QStringLiteral("[::1]:5432,[fe80::2]:5433") << QStringLiteral("::1,fe80::2")
            << QStringLiteral("5432,5433") << 2;
        // Of the four parts between the commas three are empty, and the count covers the remaining
        // one.
        QTest::newRow("empty parts dropped")
            << QStringLiteral(",a:1,,") << QStringLiteral("a") << QStringLiteral("1") << 1;
        QTest::newRow("empty") << QString() << QString() << QString() << 0;
    }
    void pgHosts()
    {
        QFETCH(QString, address);
        QFETCH(QString, hosts);
        QFETCH(QString, ports);
        QFETCH(int, count);
        const PgHosts h = SplitPgHosts(address);
        QCOMPARE(h.hosts, hosts);
        QCOMPARE(h.ports, ports);
        QCOMPARE(h.count, count);
    }

    void odbcExtra_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("expected");
        QTest::newRow("listener failover")
            << QStringLiteral("MultiSubnetFailover=Yes;ApplicationIntent=ReadWrite")
            << QStringLiteral("MultiSubnetFailover={Yes};ApplicationIntent={ReadWrite}");
        QTest::newRow("blanks trimmed")
            << QStringLiteral(" Encrypt = yes ; ") << QStringLiteral("Encrypt={yes}");
        // Inside braces a closing brace would end the value, so a}b is written {a}}b}.
        QTest::newRow("brace in a value doubled")
            << QStringLiteral("App=a}b") << QStringLiteral("App={a}}b}");
        // Names match without regard to case: uid goes as well as PWD.
        QTest::newRow("the program's own names are left out")
            << QStringLiteral("PWD=x;Server=evil;uid=sa;DATABASE=master;DSN=d;Driver=x;LoginTimeout=9")
            << QStringLiteral("LoginTimeout={9}");
        QTest::newRow("malformed parts left out")
            << QStringLiteral("=x;noequals;Bad{Name=1;Ok=1") << QStringLiteral("Ok={1}");
        QTest::newRow("empty") << QString() << QString();
    }
    void odbcExtra()
    {
        QFETCH(QString, extra);
        QFETCH(QString, expected);
        QCOMPARE(OdbcExtraAttributes(extra), expected);
    }
};

QTEST_APPLESS_MAIN(TestConnectString)
#include "tst_connectstring.moc"
