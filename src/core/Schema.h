#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QSqlDatabase;

// The statements of a DDL script, split at ";" and "GO" lines, with "--"
// comments dropped; a $$ … $$ body stays whole.
QStringList SchemaStatements(const QString &script);

// Whether the three tables exist (names compared without regard to case).
bool HasSchemaTables(const QSqlDatabase &db);

// Creates the missing tables and indexes of the SQLite schema on an open
// connection; true when the tables exist afterwards.
bool EnsureSqliteSchema(QSqlDatabase &db);

// Whether the open SQLite file has the index of that name.
bool SqliteHasIndex(QSqlDatabase &db, const QString &name);

// A cheap check of an open SQLite file (PRAGMA quick_check): "" when the file
// is sound, the damage in SQLite's words otherwise, nothing when it could not
// be checked now (another program holds it locked).
std::optional<QString> SqliteDamage(QSqlDatabase &db);
