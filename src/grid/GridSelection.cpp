/*
 * Finds the chooser entry behind a grid line and decides where a click or a restored selection
 * lands. The QStringList overloads wrap their lines with GridTextLines and forward to the
 * GridLines ones, which hold the rules. No state is kept; the caller passes in the remembered
 * line.
 */
#include "grid/GridSelection.h"

#include "core/Pattern.h"

namespace {

QString TrimBlanks(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && s.at(e - 1) == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

}  // namespace

QString GridItemOfLine(const QStringList &lines, int index, const QStringList &chooserEntries)
{
    return GridItemOfLine(GridTextLines(lines, {}), index, chooserEntries);
}

QString GridItemOfLine(const GridLines &lines, int index, const QStringList &chooserEntries)
{
    if (index < 3 || index >= lines.count())
        return {};
    const QString line = lines.line(index);
    if (line.contains(QStringLiteral("合计：")))
        return {};
    const qsizetype bar = line.indexOf(kGridBar);
    if (bar < 0)
        return {};
    const QString name = TrimBlanks(line.left(bar));
    if (name.isEmpty())
        return {};
    // Exact matches go first over the whole list, so a complete name is not lost to an earlier
    // entry that only fits the pattern.
    for (qsizetype i = 2; i < chooserEntries.size(); ++i)
        if (chooserEntries.at(i) == name)
            return name;
    // The name may have been cut to fit its cell.
    const QString pattern = name + QLatin1Char('*');
    for (qsizetype i = 2; i < chooserEntries.size(); ++i)
        if (LikeMatch(chooserEntries.at(i), pattern))
            return chooserEntries.at(i);
    return {};
}

int GridClickLine(const QStringList &lines, int selected, int remembered)
{
    return GridClickLine(GridTextLines(lines, {}), selected, remembered);
}

int GridClickLine(const GridLines &lines, int selected, int remembered)
{
    const int n = lines.count();
    if (selected < 0 || selected >= n)
        return -1;
    // Each step leads away from the fixed remembered, so the walk cannot turn back; it ends on a
    // rule only at either end of the list or when both started equal.
    while (lines.isRule(selected)) {
        if (remembered < selected && selected < n - 1)
            ++selected;
        else if (remembered > selected && selected > 0)
            --selected;
        else
            break;
    }
    return selected;
}

std::optional<int> GridRestoreLine(const QStringList &lines, int selected, int remembered)
{
    return GridRestoreLine(GridTextLines(lines, {}), selected, remembered);
}

std::optional<int> GridRestoreLine(const GridLines &lines, int selected, int remembered)
{
    const int n = lines.count();
    int r = remembered;
    if (selected == r)
        return std::nullopt;
    // With 10 lines, 12 becomes 8; an empty list gives -2, returned below as -1.
    if (r > n - 1)
        r = n - 2;
    if (r >= 0 && r < n && lines.isRule(r))
        r = r < 4 ? r + 1 : r - 1;
    // The last line is never returned: with 10 lines, r = 9 leaves the selection alone.
    if (r < n - 1)
        return r < 0 ? -1 : r;
    return std::nullopt;
}
