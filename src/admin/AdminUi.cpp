#include "admin/AdminUi.h"

#include <QLabel>
#include <QPushButton>
#include <cmath>

#include "platform/Ui.h"

QLabel *MakeLabel(QWidget *parent, const QString &name, const QString &text)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    l->setTextFormat(Qt::PlainText);
    SetCaption(l, text);
    return l;
}

QPushButton *MakeButton(QWidget *parent, const QString &name, const QString &text)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(name);
    SetCaption(b, text);
    return b;
}

void SetCaption(QLabel *label, const QString &text)
{
    label->setText(Ui::ShownText(text));
}

void SetCaption(QPushButton *button, const QString &text)
{
    button->setText(Ui::ShownText(text));
}

int TwipsToPx(const QWidget *w, double twips)
{
    return int(std::lround(twips / 1440.0 * w->logicalDpiX()));
}
