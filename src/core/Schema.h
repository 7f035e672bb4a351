#pragma once

#include <QString>
#include <QStringList>

class QSqlDatabase;

// The statements of a DDL script, split at ";" and "GO" lines, with "--"
// comments dropped.
QStringList SchemaStatements(const QString &script);

// Whether the three tables exist (names compared without regard to case).
bool HasSchemaTables(const QSqlDatabase &db);

// Creates the missing tables and indexes of the SQLite schema on an open
// connection; true when the tables exist afterwards.
bool EnsureSqliteSchema(QSqlDatabase &db);
