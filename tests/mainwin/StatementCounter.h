#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include "core/AppState.h"
#include "core/ConnectString.h"
#include "core/Gateway.h"
#include "support/TestEnv.h"

// Counts the statements the client sent to the PostgreSQL database, from the
// server's own count of finished transactions (each statement of the client
// is one or a few). A backend reports its counts for certain only when it
// ends or is told to, so before each reading the gateway's connection is
// closed and awaited, and the test's own fixture connection is told to
// report. The readings come from a connection to another database, so that
// they add nothing themselves.
class StatementCounter {
public:
    // Transactions finished in the test database so far; -1 on failure.
    static qint64 Finished()
    {
        ResetConnection();
        const QList<QStringList> fixture =
            TestDb::Rows(QStringLiteral("SELECT pg_backend_pid(), pg_stat_force_next_flush()"));
        const QString fixturePid = fixture.isEmpty() ? QString() : fixture.at(0).at(0);
        const QString name = QStringLiteral("statement_counter");
        qint64 n = -1;
        {
            const AppState &a = App();
            const HostPort hp = SplitHostPort(a.ServerAddress);
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setHostName(hp.host);
            db.setPort(hp.port ? hp.port : 5432);
            db.setDatabaseName(QStringLiteral("postgres"));
            db.setUserName(a.DbUserId);
            db.setPassword(a.DbPassword);
            if (db.open()) {
                QSqlQuery q(db);
                // Every other backend of the test database has ended (and
                // reported), and the fixture's report is in.
                for (int i = 0; i < 200; ++i) {
                    QThread::msleep(50);
                    q.prepare(
                        QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = ? AND "
                                       "pid::text <> ?"));
                    q.addBindValue(a.DatabaseName);
                    q.addBindValue(fixturePid);
                    if (q.exec() && q.next() && q.value(0).toInt() == 0)
                        break;
                }
                // An ended backend may leave the list just before its
                // counts arrive: read until two readings agree.
                qint64 last = -2;
                for (int i = 0; i < 50; ++i) {
                    QThread::msleep(150);
                    q.exec(QStringLiteral("SELECT pg_stat_clear_snapshot()"));
                    q.prepare(QStringLiteral(
                        "SELECT xact_commit + xact_rollback FROM pg_stat_database WHERE datname = ?"));
                    q.addBindValue(a.DatabaseName);
                    n = q.exec() && q.next() ? q.value(0).toLongLong() : -1;
                    if (n == last)
                        break;
                    last = n;
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return n;
    }

    // Keeps the server's own work out of the count: the tables are vacuumed
    // and analysed now, and autovacuum leaves them alone (the database is the
    // test program's own).
    static void QuietDatabase()
    {
        const QString name = QStringLiteral("statement_counter_quiet");
        {
            const AppState &a = App();
            const HostPort hp = SplitHostPort(a.ServerAddress);
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setHostName(hp.host);
            db.setPort(hp.port ? hp.port : 5432);
            db.setDatabaseName(a.DatabaseName);
            db.setUserName(a.DbUserId);
            db.setPassword(a.DbPassword);
            if (db.open()) {
                QSqlQuery q(db);
                for (const char *t : {"ZbLst", "UsrLst", "Zhang"})
                    q.exec(QStringLiteral("ALTER TABLE %1 SET (autovacuum_enabled = false)")
                               .arg(QLatin1String(t)));
                q.exec(QStringLiteral("VACUUM ANALYZE"));
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    // Statements the gateway sent while `work` ran, by its own count.
    template <class F>
    static qint64 Sent(F work)
    {
        const qint64 before = App().DbStatementsSent;
        work();
        return App().DbStatementsSent - before;
    }

    // Statements the server saw while `work` ran. The server's count per
    // statement (a prepared statement may take more than one transaction)
    // and the cost of the connections are measured first with one and with
    // two statements of a known kind.
    template <class F>
    static double ServerCount(F work)
    {
        static double unit = 0;
        static double overhead = 0;
        if (unit <= 0) {
            QuietDatabase();
            const auto probe = [] { (void)RunQuery(QStringLiteral("SELECT 1")); };
            qint64 a = Finished();
            probe();
            const qint64 one = Finished() - a;
            a = Finished();
            probe();
            probe();
            const qint64 two = Finished() - a;
            unit = double(two - one);
            overhead = double(one) - unit;
        }
        const qint64 before = Finished();
        work();
        const qint64 after = Finished();
        return unit > 0 ? (double(after - before) - overhead) / unit : -1;
    }
};
