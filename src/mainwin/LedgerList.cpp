/*
 * Turns the user's ledger list into "id#name" strings for the settings store and back, and sorts a
 * server command text into a Command value. Save joins with the same "#" at which ParseEntry
 * splits, so an id must not contain one, while a name may.
 */
#include "mainwin/LedgerList.h"

#include "mainwin/UserSettings.h"

namespace LedgerList {

QString AddEntryText()
{
    return QStringLiteral("   点击这里增加账本");
}

QString AddPromptMarker()
{
    return QStringLiteral("CmbZbNm事件增加账套");
}

std::optional<Entry> ParseEntry(const QString &value)
{
    const qsizetype hash = value.indexOf(QLatin1Char('#'));
    // Position 0 would mean an empty id and is refused like a missing "#". "12#A#B" gives id "12"
    // and name "A#B"; "12#" gives an empty name.
    if (hash <= 0)
        return std::nullopt;
    return Entry{value.left(hash), value.mid(hash + 1)};
}

QList<Entry> Load()
{
    QList<Entry> out;
    const QStringList values = UserSettings::ListEntries(MaxEntries);
    for (const QString &value : values)
        if (auto e = ParseEntry(value))
            out.append(*e);
    return out;
}

void Save(const QList<Entry> &entries)
{
    QStringList values;
    for (const Entry &e : entries)
        values << e.id + QLatin1Char('#') + e.name;
    UserSettings::SetListEntries(values);
}

int IndexOfId(const QList<Entry> &entries, const QString &id, Qt::CaseSensitivity cs)
{
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (entries.at(i).id.compare(id, cs) == 0)
            return int(i);
    return -1;
}

bool IsWebAddress(const QString &text)
{
    // A text shorter than four letters is compared whole and so never matches; "https" passes on
    // its first four.
    return text.left(4).compare(QLatin1String("HTTP"), Qt::CaseInsensitive) == 0;
}

Command ClassifyCommand(const QString &cleaned)
{
    if (cleaned.isEmpty())
        return Command::None;
    if (cleaned.compare(QLatin1String("NOTICE"), Qt::CaseInsensitive) == 0)
        return Command::Notice;
    if (cleaned.compare(QLatin1String("STOP"), Qt::CaseInsensitive) == 0)
        return Command::Stop;
    if (IsWebAddress(cleaned))
        return Command::WebAddress;
    return Command::Other;
}

}  // namespace LedgerList
