/*
 * Maps each remembered choice of the main window to a fixed place in the settings store. Nothing
 * is cached: each getter reads the store and each setter writes it at once. Most entries also use
 * the settings key from App(), so the state must be set up before they are called. The order of
 * the arguments differs between entries and is part of where a value lives; a getter and its
 * setter must change together, and values already saved would no longer be found.
 */
#include "mainwin/UserSettings.h"

#include "core/AppState.h"
#include "platform/Settings.h"

namespace UserSettings {

namespace {
const QString &fr()
{
    return App().SettingsKey;
}
}  // namespace

QString AppName()
{
    return QStringLiteral("晴簿云记账");
}

QString ListEntry(int index)
{
    return ReadSetting(AppName(), fr(), QLatin1Char('Z') + QString::number(index));
}

void SetListEntry(int index, const QString &value)
{
    WriteSetting(AppName(), fr(), QLatin1Char('Z') + QString::number(index), value);
}

// Reads Z0, Z1 and so on, the same names that SetListEntries() writes.
QStringList ListEntries(int max)
{
    return ReadSettingRun(
        AppName(), fr(), [](int i) -> QString { return QLatin1Char('Z') + QString::number(i); }, max);
}

void SetListEntries(const QStringList &values)
{
    QList<QPair<QString, QString>> entries;
    // The loop runs one step past the end to write the empty terminator: two values give Z0, Z1
    // and an empty Z2, and an empty list just clears Z0. Older entries beyond it may remain, but
    // reading stops before them. An empty string among the values would cut the list short in the
    // same way.
    for (qsizetype i = 0; i <= values.size(); ++i)
        entries.append({QLatin1Char('Z') + QString::number(i), i < values.size() ? values.at(i) : QString()});
    WriteSettings(AppName(), fr(), entries);
}

QString LastLedger()
{
    return ReadSetting(AppName(), QStringLiteral("ZBID"), fr());
}

void SetLastLedger(const QString &ledgerId)
{
    WriteSetting(AppName(), QStringLiteral("ZBID"), fr(), ledgerId);
}

QString AutoOpen()
{
    return ReadSetting(AppName(), QStringLiteral("AutoOpen"), fr());
}

void SetAutoOpen(bool on)
{
    WriteSetting(AppName(), QStringLiteral("AutoOpen"), fr(), on ? QStringLiteral("1") : QStringLiteral("0"));
}

QString LastOperator(const QString &ledgerId)
{
    return ReadSetting(AppName(), ledgerId, fr());
}

void SetLastOperator(const QString &ledgerId, const QString &name)
{
    WriteSetting(AppName(), ledgerId, fr(), name);
}

QString RememberedPassword(const QString &ledgerId, const QString &name)
{
    // Ledger and operator together form the name, as in "12#Li", so the same operator name in two
    // ledgers has two passwords.
    return ReadProtectedSetting(AppName(), fr(), ledgerId + QLatin1Char('#') + name);
}

void SetRememberedPassword(const QString &ledgerId, const QString &name, const QString &password)
{
    WriteProtectedSetting(AppName(), fr(), ledgerId + QLatin1Char('#') + name, password);
}

QString AutoLogin()
{
    return ReadSetting(AppName(), QStringLiteral("AutoLogin"), fr());
}

void SetAutoLogin(const QString &value)
{
    WriteSetting(AppName(), QStringLiteral("AutoLogin"), fr(), value);
}

QString AutoShowBalance(const QString &ledgerId, const QString &name)
{
    // Here the ledger id stands in the place of the application name, so this value lies outside
    // the AppName() entries and doesn't depend on the settings key.
    return ReadSetting(ledgerId, name, QStringLiteral("AutoShowSL"));
}

void SetAutoShowBalance(const QString &ledgerId, const QString &name, bool on)
{
    WriteSetting(ledgerId, name, QStringLiteral("AutoShowSL"),
                 on ? QStringLiteral("True") : QStringLiteral("False"));
}

// " -3.5.2kg" gives -3.5, since the second point ends the number, and "1e5" gives 1. "True" gives
// 0, so the balance switch has to be compared as text.
double ReadsAsNumber(const QString &value)
{
    // Leading blanks, an optional sign, digits and one point; the rest is ignored.
    qsizetype i = 0;
    while (i < value.size() && value.at(i) == QLatin1Char(' '))
        ++i;
    QString num;
    if (i < value.size() && (value.at(i) == QLatin1Char('+') || value.at(i) == QLatin1Char('-')))
        num += value.at(i++);
    bool point = false;
    for (; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            num += c;
        else if (c == QLatin1Char('.') && !point) {
            point = true;
            num += c;
        } else
            break;
    }
    bool ok = false;
    const double d = num.toDouble(&ok);
    // Conversion fails for an empty text, a lone sign or a number too large for a double; all of
    // these count as 0.
    return ok ? d : 0.0;
}

}  // namespace UserSettings
