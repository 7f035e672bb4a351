/*
 * Sets tooltips, accessible names and label buddies on the controls passed in. The one lasting
 * object is ShownBuddy, which follows the show events of fields sharing a label.
 */
#include "platform/Hints.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPointer>

namespace {

// Makes the field just shown the label's buddy.
class ShownBuddy : public QObject {
public:
    ShownBuddy(QLabel *label, const QList<QWidget *> &fields) : QObject(label), label_(label)
    {
        for (QWidget *f : fields) {
            f->installEventFilter(this);
            // The first field serves as a fallback, and each later one not hidden replaces it.
            // isHidden, unlike isVisible, tells the fields apart even before their window is
            // shown.
            if (!label->buddy() || !f->isHidden())
                label->setBuddy(f);
        }
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show && label_)
            label_->setBuddy(static_cast<QWidget *>(o));
        // The event is only observed; the field must still receive it.
        return false;
    }

private:
    QPointer<QLabel> label_;
};

}  // namespace

namespace Hints {

void Tip(QWidget *w, const QString &text, const QString &key)
{
    w->setToolTip(key.isEmpty() ? text : text + QStringLiteral("（") + key + QStringLiteral("）"));
}

void Name(QWidget *w, const QString &name)
{
    w->setAccessibleName(name);
    w->setAccessibleDescription(name);
}

void Label(QLabel *label, QWidget *field)
{
    label->setBuddy(field);
}

void Label(QLabel *label, const QList<QWidget *> &fields)
{
    // The label is its parent and deletes it, so no pointer is kept.
    new ShownBuddy(label, fields);
}

void Moment(const QList<QComboBox *> &boxes, const QString &what)
{
    static const QString units[5] = {QStringLiteral("年"), QStringLiteral("月"), QStringLiteral("日"),
                                     QStringLiteral("时"), QStringLiteral("分")};
    // A shorter list is fine: three boxes get year, month and day.
    for (int i = 0; i < boxes.size() && i < 5; ++i) {
        boxes.at(i)->setAccessibleName(what + QStringLiteral("时间 ") + units[i]);
        // A box that shows its value as its name still tells what it is.
        boxes.at(i)->setAccessibleDescription(what + QStringLiteral("时间的") + units[i]);
        boxes.at(i)->setToolTip(what + QStringLiteral("时间的") + units[i] +
                                (i == 2 ? QStringLiteral("（月份较短时自动改为当月最后一天）") : QString()));
    }
}

}  // namespace Hints
