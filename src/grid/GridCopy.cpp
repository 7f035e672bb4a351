/*
 * Turns grid lines into tab-separated text and puts it on the clipboard, from the keyboard or the
 * right-click menu. Both routes read the list's selection when the command runs and go through
 * GridSelectionText to GridCopyText, so they give the same text. AttachGridCopy sets up both; the
 * key filter and the menu are children of the list and are destroyed with it.
 */
#include "grid/GridCopy.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>

#include "grid/Grid.h"
#include "grid/GridList.h"
#include "platform/Desktop.h"
#include "platform/Ui.h"

namespace {

const QChar Bar(0x2502);

// Watches the grid for Ctrl+C before the view's own copy (which would take
// the current line with its bars).
class CopyKeys : public QObject {
public:
    explicit CopyKeys(GridList *list) : QObject(list), list_(list) { list->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::ShortcutOverride)
            return false;
        auto *k = static_cast<QKeyEvent *>(e);
        if (!k->matches(QKeySequence::Copy))
            return false;
        // Accepting the ShortcutOverride makes Qt deliver the key as a KeyPress instead of firing
        // a shortcut; copying waits for that KeyPress, so one stroke does not copy twice.
        e->accept();
        if (e->type() == QEvent::KeyPress)
            Desktop::SetClipboardText(GridSelectionText(*list_));
        return true;
    }

private:
    GridList *list_;
};

}  // namespace

QString GridCopyText(const QStringList &lines)
{
    QStringList rows;
    for (const QString &line : lines) {
        if (IsGridRuleLine(line) || !line.contains(Bar))
            continue;
        // "ab  │  5│" splits into "ab  ", "  5" and ""; with the last dropped, the row is "ab", a
        // tab, "5". Empty cells between others stay, which keeps later cells in their columns.
        QStringList cells = line.split(Bar);
        // A line closed by a bar has nothing after it.
        if (line.endsWith(Bar))
            cells.removeLast();
        bool blank = true;
        for (QString &c : cells) {
            c = c.trimmed();
            // A tab or line break inside a cell would start a new column or row when pasted.
            c.replace(QLatin1Char('\t'), QLatin1Char(' '));
            c.replace(QLatin1Char('\n'), QLatin1Char(' '));
            c.replace(QLatin1Char('\r'), QLatin1Char(' '));
            blank = blank && c.isEmpty();
        }
        if (!blank)
            rows.append(cells.join(QLatin1Char('\t')));
    }
    return rows.isEmpty() ? QString() : rows.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString GridSelectionText(const GridList &list)
{
    QStringList lines;
    for (const int i : list.selectedLines())
        lines.append(list.line(i));
    return GridCopyText(lines);
}

void AttachGridCopy(GridList *list, const QList<GridLineCommand> &commands)
{
    new CopyKeys(list);
    auto *menu = new QMenu(list);
    menu->setObjectName(QStringLiteral("Menu_Lst"));
    QAction *copy = menu->addAction(QStringLiteral("复制"));
    copy->setObjectName(QStringLiteral("Menu_Copy"));
    QObject::connect(copy, &QAction::triggered, list,
                     [list] { Desktop::SetClipboardText(GridSelectionText(*list)); });
    QList<std::pair<QAction *, std::function<bool()>>> entries;
    if (!commands.isEmpty())
        menu->addSeparator();
    for (const GridLineCommand &c : commands) {
        QAction *a = menu->addAction(Ui::ShownCaption(c.caption));
        a->setObjectName(c.name);
        QObject::connect(a, &QAction::triggered, list, c.run);
        entries.append({a, c.available});
    }
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(list, &QWidget::customContextMenuRequested, list, [list, menu, copy, entries] {
        copy->setEnabled(!list->selectedLines().isEmpty());
        // Asked again at each opening, because a command's state can change in between; an entry
        // with no available function stays enabled.
        for (const auto &[a, available] : entries)
            a->setEnabled(!available || available());
        Ui::PopupMenu(*menu);
    });
}
