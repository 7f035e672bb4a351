#pragma once

#include <QList>
#include <QString>
#include <optional>

// The user's ledger list as kept in the settings store, and the server
// commands a ledger row may carry.
namespace LedgerList {

inline constexpr int MaxEntries = 1000;

// The last entry of the visible list; choosing it adds a ledger.
QString AddEntryText();
// DialogReply holds this while choosing the add entry may open the
// registration window.
QString AddPromptMarker();

struct Entry {
    QString id;
    QString name;
    bool operator==(const Entry &) const = default;
};

// "id#name" split at the first "#"; nothing when there is no "#" or the value
// starts with it.
std::optional<Entry> ParseEntry(const QString &value);

// The list from the settings: read up to the first empty value, skipping
// values that name no ledger.
QList<Entry> Load();
// Writes every entry from index 0 on and one empty value after the last.
void Save(const QList<Entry> &entries);

// Index of the first entry whose id equals `id`, -1 when none does.
int IndexOfId(const QList<Entry> &entries, const QString &id, Qt::CaseSensitivity cs = Qt::CaseSensitive);

enum class Command { None, Notice, Stop, WebAddress, Other };
// The ledger row's command column, already cleaned, compared without regard
// to case.
Command ClassifyCommand(const QString &cleaned);
// Whether a text is to be opened as a web address: its first four letters
// read "HTTP" in any case.
bool IsWebAddress(const QString &text);

}  // namespace LedgerList
