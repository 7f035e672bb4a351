#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class GridList;

// Lines of the text grid as a spreadsheet takes them: one row per line, cells
// separated by tabs, without the bars and the padding of the cells; rule lines
// and lines of blank cells are left out. Numbers are written as the grid shows
// them, which is a plain number text.
QString GridCopyText(const QStringList &lines);
// The selected lines of a grid list, in list order.
QString GridSelectionText(const GridList &list);

// A command of the window offered in the grid's right-click menu: its caption,
// the objectName of its menu entry, whether it can run now (for example the
// window's button is enabled), and what runs it (with the same permission test
// as its button).
struct GridLineCommand {
    QString caption;
    QString name;
    std::function<bool()> available;
    std::function<void()> run;
};

// Ctrl+C on the grid copies the selected lines to the clipboard; the
// right-click menu (objectName "Menu_Lst") offers "复制" ("Menu_Copy") and then
// the window's line commands.
void AttachGridCopy(GridList *list, const QList<GridLineCommand> &commands = {});
