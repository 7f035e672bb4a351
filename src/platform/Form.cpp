#include "platform/Form.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

#include "platform/Events.h"
#include "platform/HelpWindow.h"
#include "platform/Hints.h"
#include "platform/Ui.h"
#include "platform/WindowFit.h"

Form::Form(QWidget *parent) : QDialog(parent)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    AttachHelp(this, [this] { return helpPage(); });
    WindowPlace::Attach(this);
}

Form::~Form()
{
    // The window's own part is gone by now, its controls are not: a control
    // that changes as it goes (a combo box losing its items, a box losing the
    // focus) must not call into what is left of the window.
    Events::Silence(this);
}

void Form::ensureLoaded()
{
    if (loaded_)
        return;
    loaded_ = true;
    onLoad();
}

int Form::showModal()
{
    ensureLoaded();
    return Ui::ExecModal(*this);
}

void Form::showModeless()
{
    ensureLoaded();
    show();
}

bool Form::event(QEvent *e)
{
    switch (e->type()) {
        case QEvent::Show:
        case QEvent::ChildPolished:
            // Enter belongs to the windows' own handlers, never to a default
            // button: this window's buttons, not those of a message box or
            // another window that has it as parent.
            for (QPushButton *b : findChildren<QPushButton *>()) {
                if (b->window() != this)
                    continue;
                b->setAutoDefault(false);
                b->setDefault(false);
            }
            break;
        case QEvent::WindowActivate: {
            const bool r = QDialog::event(e);
            if (loaded_)
                onActivate();
            return r;
        }
        case QEvent::KeyPress:
            if (handleKey(static_cast<QKeyEvent *>(e)))
                return true;
            break;
        default:
            break;
    }
    return QDialog::event(e);
}

void Form::addKeyCommands(QAbstractButton *enter, QAbstractButton *escape)
{
    keyCommands_.append(KeyCommands{enter, escape});
    // The key shows in the button's tooltip; a button without a hint of its
    // own is hinted by its caption.
    const auto hint = [](QAbstractButton *b, const QString &key) {
        if (!b || b->toolTip().contains(key))
            return;
        const QString text = b->toolTip().isEmpty() ? b->text().remove(QLatin1Char(' ')) : b->toolTip();
        Hints::Tip(b, text, key);
    };
    hint(enter, QStringLiteral("Enter"));
    hint(escape, QStringLiteral("Esc"));
}

void Form::addRefreshKey(QAbstractButton *query, std::function<void()> forget)
{
    refresh_ = query;
    forget_ = std::move(forget);
}

namespace {
bool Usable(const QAbstractButton *b, const QWidget *window)
{
    return b && b->isVisibleTo(window) && b->isEnabled();
}
}  // namespace

// Enter and Esc reach the window only when the control holding the focus let
// them through. Esc never closes a window by itself: only through the button
// that would close it, so that its own closing steps run.
bool Form::handleKey(QKeyEvent *k)
{
    const int key = k->key();
    if (key == Qt::Key_F5 && refresh_ && k->modifiers() == Qt::NoModifier) {
        k->accept();
        if (Usable(refresh_, this)) {
            if (forget_)
                forget_();
            refresh_->click();
        }
        return true;
    }
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (key != Qt::Key_Escape && !enter)
        return false;
    k->accept();
    QWidget *focus = focusWidget();
    if (enter) {
        // A list opens its line on Enter itself; a text box breaks the line.
        if (qobject_cast<QAbstractItemView *>(focus) || qobject_cast<QTextEdit *>(focus) ||
            qobject_cast<QPlainTextEdit *>(focus))
            return true;
        if (auto *button = qobject_cast<QPushButton *>(focus); Usable(button, this)) {
            button->click();
            return true;
        }
    }
    for (const KeyCommands &c : keyCommands_) {
        QAbstractButton *b = enter ? c.enter : c.escape;
        if (Usable(b, this)) {
            b->click();
            break;
        }
    }
    return true;
}

void Form::done(int r)
{
    if (unloading_)
        return;
    if (!onQueryClose())
        return;
    unloading_ = true;
    onUnload();
    QDialog::done(r);
    loaded_ = false;
    DiscardForm(this);
}

void DiscardForm(QObject *w)
{
    auto &windows = App().Windows;
    for (auto it = windows.begin(); it != windows.end(); ++it) {
        if (it->second.get() == w) {
            QObject *obj = it->second.release();
            windows.erase(it);
            obj->deleteLater();
            return;
        }
    }
}

void DiscardAllForms()
{
    App().Windows.clear();
}

QString ControlName(const QString &name, int index)
{
    return name + QLatin1Char('(') + QString::number(index) + QLatin1Char(')');
}
