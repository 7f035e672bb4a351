#pragma once

#include <QString>

#include "core/AppState.h"

class QSqlDatabase;
class QSqlQuery;
class QSqlError;

// Reading what a failed statement means from the driver: an answer that never
// came, a unique key that refused the row, a damaged file, or another refusal.
// The drivers' native handles tell what Qt's error text does not.

struct DbFailure {
    DbOutcome outcome = DbOutcome::Refused;
    QString text;  // the driver's own words
};

// The failure of a statement run on `db` (`q` may be null for a failure of the
// connection itself, such as a COMMIT).
DbFailure ClassifyFailure(const QSqlDatabase &db, const QSqlQuery *q, const QSqlError &err);

// Whether the connection itself is gone (the server closed it or the network
// dropped it), as opposed to a statement the server refused.
bool ConnectionGone(const QSqlDatabase &db, const QSqlQuery *q);
