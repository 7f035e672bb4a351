#include "platform/Form.h"

#include <QKeyEvent>
#include <QPushButton>

#include "platform/Ui.h"

Form::Form(QWidget *parent) : QDialog(parent)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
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
            // Enter belongs to the windows' own handlers, never to a default button.
            for (QPushButton *b : findChildren<QPushButton *>()) {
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
            // A window closes through its own buttons, not through Escape.
            if (static_cast<QKeyEvent *>(e)->key() == Qt::Key_Escape) {
                e->accept();
                return true;
            }
            break;
        default:
            break;
    }
    return QDialog::event(e);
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
