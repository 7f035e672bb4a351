#pragma once

#include <QMap>
#include <QString>

// The QINGBU_* variables of the environment, by name.
using DeploymentEnv = QMap<QString, QString>;

// The QINGBU_* variables as the environment holds them now.
DeploymentEnv ReadDeploymentEnvironment();
// The same, read once at start-up; the connection settings among them
// (QINGBU_SERVER, QINGBU_DATABASE, QINGBU_UID, QINGBU_PWD) are then wiped and
// removed from the environment, so that no program the desktop opens later
// (a web page, an exported file) inherits them.
DeploymentEnv TakeDeploymentEnvironment();
// The variables TakeDeploymentEnvironment removes.
QStringList SecretEnvironmentNames();

// Removes every inherited PG* variable (PGSSLMODE, PGHOST, PGPASSWORD,
// PGOPTIONS...): libpq would take what the program leaves unset from them,
// and the connection's encryption is the deployment file's choice alone.
// Returns the names removed.
QStringList ClearLibpqEnvironment();

// Keeps the process out of core dumps and out of reach of other programs of
// the same user that would read its memory (Linux: not dumpable). Skipped in
// AddressSanitizer builds, whose leak checker needs to attach to the process.
// Returns whether the process is now marked.
bool MakeProcessUndumpable();
// Whether the process is marked not dumpable (false where the system has no
// such mark).
bool ProcessIsUndumpable();

// Overwrites the characters of a secret held in a string before it is let go
// (a typed password once it has been checked). The string is empty afterwards.
void WipeString(QString &s);
void WipeBytes(QByteArray &b);
