#pragma once

#include <QString>
#include <QStringList>

// The main window's entries in the per-user settings store, one function per
// entry. `FR` is App().SettingsKey.
namespace UserSettings {

// The application name under which the entries live.
QString AppName();

// Entry i (0..999) of the ledger list: "id#name", or "" at the end.
QString ListEntry(int index);
void SetListEntry(int index, const QString &value);
// Entries 0.. up to the first "" (at most max), read at once; and the
// entries written at once from 0 with "" after the last.
QStringList ListEntries(int max);
void SetListEntries(const QStringList &values);

// The ledger opened last.
QString LastLedger();
void SetLastLedger(const QString &ledgerId);

// "1" when the last ledger opens at start-up.
QString AutoOpen();
void SetAutoOpen(bool on);

// The operator who last logged into a ledger.
QString LastOperator(const QString &ledgerId);
void SetLastOperator(const QString &ledgerId, const QString &name);

// The remembered password of an operator of a ledger (protected storage).
QString RememberedPassword(const QString &ledgerId, const QString &name);
void SetRememberedPassword(const QString &ledgerId, const QString &name, const QString &password);

// "1" when the next opening logs its last operator in by itself.
QString AutoLogin();
void SetAutoLogin(const QString &value);

// "True" / "False": the automatic balance display of an operator.
QString AutoShowBalance(const QString &ledgerId, const QString &name);
void SetAutoShowBalance(const QString &ledgerId, const QString &name, bool on);

// A settings value read as a number the way the old settings were read: the
// number at its start, 0 when there is none.
double ReadsAsNumber(const QString &value);

}  // namespace UserSettings
