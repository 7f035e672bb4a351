#pragma once

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLatin1String>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QWidget>

#include "platform/Form.h"

// The controls of the program's windows as tests find them.
namespace TestControls {

// The child control of w named `name`; a warning names it when there is none.
template <class T>
T *Find(QWidget &w, const QString &name)
{
    T *c = w.findChild<T *>(name);
    if (!c)
        qWarning("no control %s in %s", qPrintable(name), qPrintable(w.objectName()));
    return c;
}
template <class T>
T *Find(QWidget &w, const char *name)
{
    return Find<T>(w, QString(QLatin1String(name)));
}
// Member i of the control array `name`.
template <class T>
T *Find(QWidget &w, const QString &name, int i)
{
    return Find<T>(w, ControlName(name, i));
}

// As Find, for a control the caller cannot go on without: the program stops
// when there is none.
template <class T>
T *Need(QWidget &w, const QString &name)
{
    T *c = w.findChild<T *>(name);
    if (!c)
        qFatal("no control %s in %s", qPrintable(name), qPrintable(w.objectName()));
    return c;
}

// Member i of the command button array "Cmd".
inline QPushButton *Cmd(QWidget &w, int i)
{
    return Find<QPushButton>(w, QStringLiteral("Cmd"), i);
}

// The menu entry of w named `name`; the program stops when there is none.
inline QAction *MenuEntry(QWidget &w, const QString &name)
{
    QAction *a = w.findChild<QAction *>(name);
    if (!a)
        qFatal("no menu entry %s", qPrintable(name));
    return a;
}
inline QAction *MenuEntry(QWidget &w, const char *name)
{
    return MenuEntry(w, QString(QLatin1String(name)));
}

// A right click on row of a list view, as the mouse gives it: the press
// selects the row, then the context menu is asked for there.
inline void RightClickRow(QAbstractItemView &view, int row)
{
    const QPoint at = view.visualRect(view.model()->index(row, 0)).center();
    QTest::mouseClick(view.viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &menu);
}

// The top-level window named `name`, or nullptr.
inline QWidget *Window(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name)
            return w;
    return nullptr;
}

// Counts the events of one type that reach a widget.
class EventCounter : public QObject {
public:
    EventCounter(QWidget *w, QEvent::Type type) : QObject(w), type_(type) { w->installEventFilter(this); }
    int count() const { return count_; }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == type_)
            ++count_;
        return false;
    }

private:
    QEvent::Type type_;
    int count_ = 0;
};

}  // namespace TestControls
