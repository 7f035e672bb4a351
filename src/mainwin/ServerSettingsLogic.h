#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

struct AppState;

// The connection settings a user sets in the server settings window, and
// where they go: the [database] keys of the user's own deployment file, the
// password into the protected store, the values into AppState.
struct ServerValues {
    QString backend;  // sqlite | postgresql | odbc
    QString server;
    QString database;
    QString uid;
    QString password;
    QString tls;    // "" (the default), require, verify-full, prefer, off
    QString tlsCa;  // the certificate authority file, "" for none
};

// The fields of ServerValues by their [database] key ("server", "tls_ca"...).
QStringList ServerKeys();
QString ServerValue(const ServerValues &v, const QString &key);
void SetServerValue(ServerValues &v, const QString &key, const QString &value);

// The values in force.
ServerValues CurrentServerValues(const AppState &app);

// Why the values cannot be taken, "" when they can: an unknown backend or
// tls, no server for a server backend, a port that is not a number, an
// authority file that cannot be read. A relative tlsCa is taken from the
// folder of configFile.
QString ServerValuesProblem(const ServerValues &v, const QString &configFile);
// tlsCa made absolute the way the start-up reads it from configFile.
QString AbsoluteTlsCa(const QString &tlsCa, const QString &configFile);

// The deployment file's text with `set` ("key" -> value) written into its
// [database] section and the keys of `remove` taken out; every other line
// stays as it was. A key found several times is written once, where it
// stood first; a missing key goes after the section's last key (the section
// is added at the end when there is none). Values that the file's rule would
// read otherwise are quoted.
QString UpdatedDeploymentText(const QString &text, const QMap<QString, QString> &set,
                              const QStringList &remove = {});

// Writes the changed values into the user's file: a key is written when the
// value differs from `before` or from what the file's line for it says (a
// refused tls value), never when a variable sets it (locked, by
// "database/<key>"), and the password never (a changed one takes any pwd key
// out of the file). The file is made mode 0600.
// False with *error set when the file cannot be read or written.
bool WriteServerSettings(const QString &path, const ServerValues &before, const ServerValues &after,
                         const QMap<QString, QString> &locked, QString *error);

// Puts the values into the state, but for the keys set by variables, and
// works out again whether the connection settings are to be refused.
void ApplyServerValues(AppState &app, const ServerValues &v);

// The name the server password is remembered under in the protected store:
// one per backend, server, database and user, so that a password is never
// offered to a server it was not given for.
QString ServerPasswordKey(const ServerValues &v);

// Puts values into the state for as long as it lives (a connection check
// of values not yet saved), and the values before back afterwards.
class ScopedServerValues {
public:
    ScopedServerValues(AppState &app, const ServerValues &v);
    ~ScopedServerValues();
    ScopedServerValues(const ScopedServerValues &) = delete;
    ScopedServerValues &operator=(const ScopedServerValues &) = delete;

private:
    AppState &app_;
    ServerValues before_;
    bool refusedBefore_;
};
