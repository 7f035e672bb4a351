#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

// Per-user settings store addressed by application, section and key. A
// missing entry reads as ""; an empty value is stored, not deleted.
QString ReadSetting(const QString &app, const QString &section, const QString &key);
void WriteSetting(const QString &app, const QString &section, const QString &key, const QString &value);
// Many entries with one read or one write of the store: the values of
// keyOf(0), keyOf(1)... up to the first "" (at most max), and keys with their
// values.
QStringList ReadSettingRun(const QString &app, const QString &section,
                           const std::function<QString(int)> &keyOf, int max);
// The values of the keys named, in their order, with one read of the store.
QStringList ReadSettings(const QString &app, const QString &section, const QStringList &keys);
void WriteSettings(const QString &app, const QString &section, const QList<QPair<QString, QString>> &entries);

// Protected variant for remembered passwords: never stored in the clear. A
// value stored in the clear by an older installation is still read.
QString ReadProtectedSetting(const QString &app, const QString &section, const QString &key);
void WriteProtectedSetting(const QString &app, const QString &section, const QString &key,
                           const QString &value);

// Folder holding the settings files (tests point it at a temporary folder).
QString SettingsFolder();
void SetSettingsFolder(const QString &folder);
// Whether the desktop keychain is tried at all (tests switch it off or on).
void SetKeychainEnabled(bool on);
// How long a keychain answer is waited for; a later answer is dropped and the
// remembered password goes to the sealed store instead.
void SetKeychainTimeout(int ms);
// Keychain requests still waiting for their answer.
int KeychainJobsPending();
// Folder holding the key that seals remembered passwords (apart from the settings).
void SetSecretFolder(const QString &folder);
