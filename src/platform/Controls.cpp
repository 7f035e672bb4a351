#include "platform/Controls.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "platform/Ui.h"

QLabel *MakeLabel(QWidget *parent, const QString &name, const QString &text, const QRect &geometry)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    l->setText(Ui::ShownText(text));
    if (!geometry.isNull())
        l->setGeometry(geometry);
    return l;
}

QPushButton *MakeButton(QWidget *parent, const QString &name, const QString &text, const QRect &geometry)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(name);
    b->setText(Ui::ShownText(text));
    if (!geometry.isNull())
        b->setGeometry(geometry);
    return b;
}

QComboBox *MakeCombo(QWidget *parent, const QString &name, const QRect &geometry, bool editable)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    if (editable) {
        c->setEditable(true);
        // Typed text stays as typed: no completion, no entry added on Enter.
        c->setCompleter(nullptr);
        c->setInsertPolicy(QComboBox::NoInsert);
    }
    if (!geometry.isNull())
        c->setGeometry(geometry);
    return c;
}

QStringList NumberedEntries(int first, int last, int digits)
{
    QStringList out;
    for (int i = first; i <= last; ++i)
        out << QStringLiteral("%1").arg(i, digits, 10, QLatin1Char('0'));
    return out;
}
