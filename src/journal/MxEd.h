#pragma once

#include <QString>

namespace Journal {
// Opens the entry editor modally over the journal: mode 1 backfill, 2 correction.
void ShowEditor(int mode, const QString &title);
}  // namespace Journal
