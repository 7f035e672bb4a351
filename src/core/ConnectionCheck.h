#pragma once

#include <QString>

#include "core/AppState.h"

// Why a connection or a statement failed, as the user is told it.
enum class DbReason {
    None,              // no failure
    Untrusted,         // the server's certificate is not signed by a trusted authority
    HostMismatch,      // the certificate names another host
    NoTls,             // the server offers no encryption
    NoChannelBinding,  // the server (or something in between) offers no channel binding
    WrongPassword,     // user or password refused
    Unreachable,       // no server answers at that address
    Timeout,           // no answer within the deadline
    NoDatabase,        // the database does not exist
    Other,             // anything else (the driver's words tell)
};

// What a fresh connection with the configured settings found.
struct ConnectionReport {
    bool connected = false;
    DbReason reason = DbReason::None;
    QString driverText;     // the driver's own words on failure
    QString serverVersion;  // "15.18" and the like
    bool encrypted = false;
    QString tlsProtocol;     // "TLSv1.3"
    QString tlsCipher;       // "TLS_AES_256_GCM_SHA384"
    double roundTripMs = 0;  // one statement's round trip after the connection
};

// PostgreSQL: opens a connection of its own with the settings in App() (the
// pooled one is left alone), runs one statement, and closes it again. The
// embedded file and ODBC: the gateway's connection, opened afresh.
ConnectionReport CheckConnection();

// The reason behind a failure, read from its outcome and the driver's words
// (libpq, FreeTDS, Microsoft's driver).
DbReason ReasonOf(DbOutcome outcome, const QString &driverText);
// The reason in the user's words, "" for None.
QString ReasonText(DbReason reason);

// Whether the link to the database in use is encrypted. PostgreSQL: what the
// pooled connection says while it is open; otherwise, and for ODBC, what the
// settings demand (a driver told to require encryption refuses a plain link);
// Unknown where the settings leave it to the server ("prefer").
enum class LinkCrypt { LocalFile, Encrypted, Plain, Unknown };
LinkCrypt CurrentLinkCrypt();
