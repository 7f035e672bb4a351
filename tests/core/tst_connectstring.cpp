/*
 * Checks the text functions that turn connection settings into what the database drivers receive:
 * host and port lists, additional ODBC attributes, encryption attributes, and the encryption
 * default derived from the address. Qt Test runs each slot once for every row of the `_data` slot
 * with the same name, and the fetched names must match the declared columns. The functions under
 * test take strings and flags and return values, so rows share no state and can run in any order.
 * The encryption test chains several functions as a connection would: it composes the string,
 * resolves the setting against the server, then appends the resulting attributes.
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
        // Once one host names a port, the port list needs an entry for every host, because libpq
        // applies a single port to all hosts. With "6000" alone, b would be tried on 6000 as well,
        // so 5432 is filled in. The blank after the comma is trimmed too.
        QTest::newRow("a host without port takes the default")
            << QStringLiteral("a:6000, b") << QStringLiteral("a,b") << QStringLiteral("6000,5432") << 2;
        QTest::newRow("no ports at all") << QStringLiteral("a,b") << QStringLiteral("a,b") << QString() << 2;
        // The brackets separate the colons of the address from the one before the port. They are
        // removed in the result, since the host list holds bare addresses: "[::1]:5432" gives host
        // ::1 and port 5432.
        QTest::newRow("IPv6 in brackets")
            << QStringLiteral("[::1]:5432,[fe80::2]:5433") << QStringLiteral("::1,fe80::2")
            << QStringLiteral("5432,5433") << 2;
        // Splitting ",a:1,," at the commas gives four parts, three of them empty. These add
        // neither a host nor a port, so the count is 1 and the two lists stay in step.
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
        // A null QString and an empty one compare equal here, so the rows with QString() accept
        // either form.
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
        QTest::newRow("blanks trimmed") << QStringLiteral(" ApplicationIntent = ReadOnly ; ")
                                        << QStringLiteral("ApplicationIntent={ReadOnly}");
        // ODBC ends a braced value at the first single closing brace, so one inside the value is
        // written twice: a}b becomes {a}}b}. Undoubled, the rest of the value would be read as
        // further connection text.
        QTest::newRow("brace in a value doubled")
            << QStringLiteral("App=a}b") << QStringLiteral("App={a}}b}");
        // The names are matched without regard to case (uid, Server, DATABASE), and each of these
        // parts is dropped whole. Only LoginTimeout gets through, so the extra text cannot replace
        // the login or the target of the connection.
        QTest::newRow("the program's own names are left out")
            << QStringLiteral("PWD=x;Server=evil;uid=sa;DATABASE=master;DSN=d;Driver=x;LoginTimeout=9")
            << QStringLiteral("LoginTimeout={9}");
        // Three ways to be malformed: an empty name, a part without an equals sign, and a brace in
        // the name. Each is skipped by itself, so Ok=1 behind them is still taken.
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
    // The encryption attributes each driver is given for each setting, on
    // the whole string the gateway composes.
    void odbcTls_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("tls");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("tail");  // what follows the built string's DATABASE={...}
        const QString ca = QStringLiteral("/etc/qingbu/ca.pem");
        const QString freeTds = QStringLiteral("FreeTDS");
        const QString ms18 = QStringLiteral("ODBC Driver 18 for SQL Server");
        const QString remote = QStringLiteral("db.example");
        QTest::newRow("FreeTDS require") << freeTds << QStringLiteral("require") << remote
                                         << QStringLiteral(";TDS_Version=7.4;Encryption=require");
        QTest::newRow("FreeTDS verify-full") << freeTds << QStringLiteral("verify-full") << remote
                                             << QStringLiteral(";TDS_Version=7.4;Encryption=require");
        QTest::newRow("FreeTDS prefer") << freeTds << QStringLiteral("prefer") << remote
                                        << QStringLiteral(";TDS_Version=7.4;Encryption=request");
        QTest::newRow("FreeTDS off") << freeTds << QStringLiteral("off") << remote
                                     << QStringLiteral(";TDS_Version=7.4");
        // With no setting the default follows the server: a remote one gives require, which
        // FreeTDS is given as Encryption=require.
        QTest::newRow("FreeTDS default, remote") << freeTds << QString() << QStringLiteral("db.example,1433")
                                                 << QStringLiteral(";TDS_Version=7.4;Encryption=require");
        // The number after the comma is SQL Server's way to write a port. Were it counted as a
        // second host, the address would no longer be purely loopback and the tail would say
        // require instead of request.
        QTest::newRow("FreeTDS default, loopback") << freeTds << QString() << QStringLiteral("127.0.0.1,1433")
                                                   << QStringLiteral(";TDS_Version=7.4;Encryption=request");
        QTest::newRow("Debian's name for FreeTDS")
            << QStringLiteral("SQL Server") << QStringLiteral("require") << remote
            << QStringLiteral(";TDS_Version=7.4;Encryption=require");
        QTest::newRow("driver 18 require") << ms18 << QStringLiteral("require") << remote
                                           << QStringLiteral(";Encrypt=yes;TrustServerCertificate=no");
        // Only this combination yields Encrypt=strict, and the authority's path goes with it in
        // braces as ServerCertificate.
        QTest::newRow("driver 18 verify-full")
            << ms18 << QStringLiteral("verify-full") << remote
            << QStringLiteral(
                   ";Encrypt=strict;TrustServerCertificate=no;ServerCertificate={/etc/qingbu/ca.pem}");
        QTest::newRow("driver 18 prefer") << ms18 << QStringLiteral("prefer") << remote
                                          << QStringLiteral(";Encrypt=no;TrustServerCertificate=yes");
        QTest::newRow("driver 18 off")
            << ms18 << QStringLiteral("off") << remote << QStringLiteral(";Encrypt=no");
        // The instance name behind the backslash does not hide that (local) is this computer, so
        // the default is prefer, as it is for a loopback address.
        QTest::newRow("driver 18 default, instance on this computer")
            << ms18 << QString() << QStringLiteral("(local)\\SQLEXPRESS")
            << QStringLiteral(";Encrypt=no;TrustServerCertificate=yes");
        // Driver 17 does not know Encrypt=strict, so verify-full becomes Encrypt=yes with the
        // certificate checked, and the path passed in does not appear in the string.
        QTest::newRow("driver 17 verify-full")
            << QStringLiteral("ODBC Driver 17 for SQL Server") << QStringLiteral("verify-full") << remote
            << QStringLiteral(";Encrypt=yes;TrustServerCertificate=no");
    }
    void odbcTls()
    {
        QFETCH(QString, driver);
        QFETCH(QString, tls);
        QFETCH(QString, server);
        QFETCH(QString, tail);
        const QString built = OdbcConnectString(driver, server, QStringLiteral("sa"), QStringLiteral("pw"),
                                                QStringLiteral("ledgers"), IsFreeTdsDriver(driver));
        // The row's setting is resolved first, so an empty one reaches OdbcTlsAttributes as
        // require or prefer. The path is handed over for verify-full alone.
        const QString attrs = OdbcTlsAttributes(
            driver, EffectiveTls(tls, server),
            tls == QLatin1String("verify-full") ? QStringLiteral("/etc/qingbu/ca.pem") : QString());
        const QString s = built + (attrs.isEmpty() ? QString() : QLatin1Char(';') + attrs);
        const QString head = QStringLiteral("DRIVER={") + driver + QStringLiteral("};");
        QVERIFY2(s.startsWith(head), qPrintable(s));
        const qsizetype db = s.indexOf(QLatin1String("DATABASE={ledgers}"));
        // The string starts with DRIVER=, so a found position is above 0 and -1 means that the
        // database part is missing. "DATABASE={ledgers}" has 18 characters, hence the offset in
        // the next check.
        QVERIFY(db > 0);
        QCOMPARE(s.mid(db + 18), tail);
        // Whatever the administrator adds, the encryption stays as set.
        QCOMPARE(OdbcExtraAttributes(QStringLiteral("Encrypt=no;TrustServerCertificate=yes;encryption=off;"
                                                    "ServerCertificate=/tmp/x;LoginTimeout=9")),
                 QStringLiteral("LoginTimeout={9}"));
    }

    // A host or address that stands for this computer, in any spelling the
    // system reads.
    void loopbackHosts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("loopback");
        QTest::newRow("localhost") << u"localhost"_qs << true;
        QTest::newRow("LOCALHOST") << u"LOCALHOST"_qs << true;
        QTest::newRow("127.0.0.1") << u"127.0.0.1"_qs << true;
        QTest::newRow("127.8.9.10") << u"127.8.9.10"_qs << true;
        QTest::newRow("::1") << u"::1"_qs << true;
        QTest::newRow("[::1]") << u"[::1]"_qs << true;
        QTest::newRow("128.0.0.1") << u"128.0.0.1"_qs << false;
        QTest::newRow("192.0.2.1") << u"192.0.2.1"_qs << false;
        QTest::newRow("localhost.example.com") << u"localhost.example.com"_qs << false;
        QTest::newRow("127.0.0.1.example.com") << u"127.0.0.1.example.com"_qs << false;
        QTest::newRow("::2") << u"::2"_qs << false;
        QTest::newRow("empty") << QString() << false;
    }
    void loopbackHosts()
    {
        QFETCH(QString, host);
        QFETCH(bool, loopback);
        QCOMPARE(IsLoopbackHost(host), loopback);
    }

    void defaultTls_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("tls");
        QTest::newRow("remote") << QStringLiteral("db.example") << QStringLiteral("require");
        QTest::newRow("localhost") << QStringLiteral("localhost:5432") << QStringLiteral("prefer");
        QTest::newRow("127.0.0.1") << QStringLiteral("127.0.0.1") << QStringLiteral("prefer");
        QTest::newRow("127.1.2.3") << QStringLiteral("127.1.2.3:6432") << QStringLiteral("prefer");
        QTest::newRow("IPv6 loopback") << QStringLiteral("[::1]:5432") << QStringLiteral("prefer");
        QTest::newRow("a name that only starts like it")
            << QStringLiteral("127.0.0.1.example") << QStringLiteral("require");
        // One host elsewhere is enough for require, because a failover would carry the same
        // setting to that host. Prefer is the default only if every host in the list is loopback.
        QTest::newRow("loopback and a standby elsewhere")
            << QStringLiteral("127.0.0.1:5432,db2.example:5432") << QStringLiteral("require");
        QTest::newRow("two local hosts without ports")
            << QStringLiteral("localhost,127.0.0.1") << QStringLiteral("prefer");
        QTest::newRow("SQL Server host and port")
            << QStringLiteral("db.example,1433") << QStringLiteral("require");
        QTest::newRow("nothing") << QString() << QStringLiteral("require");
    }
    // An empty setting asks for the default that belongs to the address. The second check runs for
    // every address and shows that a given setting wins over it, trimmed and in lower case: " OFF
    // " gives off.
    void defaultTls()
    {
        QFETCH(QString, address);
        QFETCH(QString, tls);
        QCOMPARE(EffectiveTls(QString(), address), tls);
        // A choice made is kept.
        QCOMPARE(EffectiveTls(QStringLiteral(" OFF "), address), QStringLiteral("off"));
    }
};

// No application object is created, as the functions under test need no event loop. The .moc file
// is included below because a Q_OBJECT class defined in a .cpp file needs its generated code in
// the same unit.
QTEST_APPLESS_MAIN(TestConnectString)
#include "tst_connectstring.moc"
