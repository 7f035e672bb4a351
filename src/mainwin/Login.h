#pragma once

#include <QString>

// Rules of the operator login that need no window.
namespace Login {

// The notice shown while the password is checked.
QString CheckingNotice(const QString &operatorName);

// The greeting after a login; an empty ledger message reads "您好！".
QString Greeting(const QString &operatorName, const QString &ledgerMessage);

// Automatic balance display: right 4 and the operator did not switch it off.
bool AutoShowBalance(const QString &permissions, const QString &storedSetting);

}  // namespace Login
