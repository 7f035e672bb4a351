#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "grid/Grid.h"

// Which line a grid window's selection lands on, and what a selected line
// stands for. No widgets here: GridList runs these rules on its own lines.

// The item behind line index of a summary or balance list: "" for the header
// lines, the first separator, totals, rule, spacer and blank lines; otherwise
// the first chooser entry from entry 2 on that equals the text of the item cell
// (trimmed), else the first that matches it followed by "*" (LikeMatch), which
// finds an item whose name was cut to fit its cell; "" when none does.
QString GridItemOfLine(const GridLines &lines, int index, const QStringList &chooserEntries);
QString GridItemOfLine(const QStringList &lines, int index, const QStringList &chooserEntries);

// The click rule. From selected (a line index, -1 for none) returns the line
// the selection ends on: a rule line is passed over downwards when remembered
// is above it (unless it is the last line), upwards when remembered is below it
// (unless it is the first line), and kept when they are equal.
int GridClickLine(const GridLines &lines, int selected, int remembered);
int GridClickLine(const QStringList &lines, int selected, int remembered);
// The line RestoreListSelection selects: nullopt to leave the selection as it
// is, -1 to clear it, otherwise the line to select.
std::optional<int> GridRestoreLine(const GridLines &lines, int selected, int remembered);
std::optional<int> GridRestoreLine(const QStringList &lines, int selected, int remembered);
