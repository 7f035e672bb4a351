#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>

#include "core/ProcessGuard.h"

// Common ground of every test: settings in a temporary folder, no keychain,
// the core hooks installed, a clean AppState.
namespace TestEnv {
// Call from initTestCase(): settings folder, hooks, fonts.
void Init();
// Resets the AppState fields a test may have changed and discards all windows.
void ResetState();
// Variables for LoadDeploymentConfig that name no deployment file of this
// computer or its user, so that an installed /etc/qingbu/qingbu.ini never
// reaches a test; a test adds the files it means.
DeploymentEnv NoDeploymentFiles();
// A temporary folder that lives until the test program ends.
QString TempFolder();
// The project's source folder (QINGBU_SOURCE_DIR, set by ctest).
QString SourceDir();
// The state after opening `ledger` with the keywords 物品 / 存量 and logging in
// as "管理员" with every right, on the given server date.
void OpenLedger(const QString &ledger, const QString &serverDate);
// The window side of Init and ResetState (TestDesktop.cpp); nothing in the
// widget-free build (TestNoDesktop.cpp).
void InitDesktop();
void ResetDesktop();
}  // namespace TestEnv

// The database a test runs against. Every function resets the gateway's pooled
// connection and leaves the three tables empty.
namespace TestDb {
// A fresh SQLite file with the schema.
void UseFreshSqlite();
// The PostgreSQL server of QINGBU_TEST_PG with the schema and empty tables;
// false when no server is configured (the caller then QSKIPs).
bool UseFreshPostgres();
// The backends a test runs on: "sqlite" and, when a PostgreSQL is
// configured, "postgresql".
QStringList Backends();
// For _data functions, after QTest::addColumn<QString>("backend"): one row
// per backend, named after it.
void AddBackendRows();
// Host and port of the PostgreSQL of QINGBU_TEST_PG; false when none is configured.
bool PgServer(QString &host, int &port);
// Switches to the named backend ("sqlite" or "postgresql"); false if unavailable.
bool UseBackend(const QString &backend);
// Makes every later statement of the program fail: the database cannot be
// reached (the test's own Exec and Rows still reach it).
void BreakServer();
// Undoes BreakServer: the database is reachable again.
void HealServer();
// Runs a statement of the test's own directly (fixtures and checks only).
bool Exec(const QString &sql, const QVariantList &params = {});
// Rows of a query of the test's own, each row's values as text.
QList<QStringList> Rows(const QString &sql, const QVariantList &params = {});
// Closes every connection to the SQLite file, moves what its write-ahead log
// holds into it and overwrites `length` bytes at `offset` with garbage, as a
// failing disk would; false when the file is too short for it or its log is
// still held by another connection.
bool DamageSqliteFile(qint64 offset, qint64 length);
// The SHA-256 of a file's bytes: whether anything was written to it.
QByteArray FileDigest(const QString &path);
// One journal row, inserted as another client inserts one.
bool AddEntry(const QString &ledger, const QString &user, const QString &tm, const QString &id,
              const QString &item, const QVariant &qty, const QVariant &remark = QString());
// Another client's removal of a live entry: its ZBID replaced by the marker.
bool MarkEntry(const QString &marker, const QString &ledger, const QString &id);
}  // namespace TestDb
