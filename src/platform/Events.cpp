/*
 * Attaches plain callbacks to widgets by two routes: signal connections for clicks and changes,
 * and event filters for Enter and focus, which Qt widgets do not report through a common signal.
 * Both are tied to the widget's lifetime, and Silence cuts both routes early.
 */
#include "platform/Events.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>

namespace Events {

namespace {
// Watches one widget (and, for an editable combo box, its line edit) for one
// kind of event and runs a handler; lives as the widget's child.
class Filter : public QObject {
public:
    enum Kind { Enter, FocusIn, FocusOut };
    Filter(QWidget *w, Kind kind, std::function<void()> handler)
        : QObject(w), kind_(kind), handler_(std::move(handler))
    {
        w->installEventFilter(this);
        // The line edit is looked up only here, so a combo box must be editable before its handler
        // is attached.
        if (auto *combo = qobject_cast<QComboBox *>(w); combo && combo->lineEdit())
            combo->lineEdit()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        switch (kind_) {
            case Enter:
                // Accepting ShortcutOverride keeps the key from triggering a shortcut, so it
                // arrives again as a KeyPress. Only that second event runs the handler, giving one
                // call instead of two.
                if (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) {
                    const int key = static_cast<QKeyEvent *>(e)->key();
                    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                        e->accept();
                        if (e->type() == QEvent::KeyPress)
                            handler_();
                        return true;
                    }
                }
                break;
            case FocusIn:
                if (e->type() == QEvent::FocusIn)
                    handler_();
                break;
            case FocusOut:
                if (e->type() == QEvent::FocusOut)
                    handler_();
                break;
        }
        // Focus events pass on, since the widget must still process them itself.
        return false;
    }

private:
    Kind kind_;
    std::function<void()> handler_;
};
}  // namespace

void Silence(QWidget *root)
{
    // Blocked signals do not stop event filters, so those are deleted as well. Filter has no
    // Q_OBJECT, hence the dynamic_cast. The root's own signals stay unblocked.
    QList<QObject *> filters;
    for (QObject *o : root->findChildren<QObject *>()) {
        o->blockSignals(true);
        if (dynamic_cast<Filter *>(o))
            filters.append(o);
    }
    qDeleteAll(filters);
}

void OnClick(QComboBox *box, std::function<void()> handler)
{
    // Choosing the entry already selected runs nothing; clearing the selection, which sets index
    // -1, does.
    QObject::connect(box, &QComboBox::currentIndexChanged, box, [h = std::move(handler)](int) { h(); });
}

void OnClick(QListWidget *list, std::function<void()> handler)
{
    QObject::connect(list, &QListWidget::currentRowChanged, list, [h = std::move(handler)](int) { h(); });
}

void OnClick(QCheckBox *box, std::function<void()> handler)
{
    QObject::connect(box, &QCheckBox::toggled, box, [h = std::move(handler)](bool) { h(); });
}

void OnChange(QLineEdit *edit, std::function<void()> handler)
{
    QObject::connect(edit, &QLineEdit::textChanged, edit, [h = std::move(handler)](const QString &) { h(); });
}

void OnChange(QComboBox *box, std::function<void()> handler)
{
    // Choosing an entry of an editable box also changes its text, so this handler can run along
    // with the OnClick one.
    QObject::connect(box, &QComboBox::editTextChanged, box,
                     [h = std::move(handler)](const QString &) { h(); });
}

void OnEnter(QWidget *w, std::function<void()> handler)
{
    // The widget owns the filter. Qt calls the newest filter first, so a second OnEnter on the
    // same widget swallows the key before the earlier handler sees it.
    new Filter(w, Filter::Enter, std::move(handler));
}
void OnFocusIn(QWidget *w, std::function<void()> handler)
{
    new Filter(w, Filter::FocusIn, std::move(handler));
}
void OnFocusOut(QWidget *w, std::function<void()> handler)
{
    new Filter(w, Filter::FocusOut, std::move(handler));
}

}  // namespace Events
