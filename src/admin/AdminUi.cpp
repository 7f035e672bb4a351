/*
 * Sets captions through Ui::ShownText and converts twips to whole pixels for the administration
 * windows.
 */
#include "admin/AdminUi.h"

#include <QLabel>
#include <QPushButton>
#include <cmath>

#include "platform/Ui.h"

void SetCaption(QLabel *label, const QString &text)
{
    label->setText(Ui::ShownText(text));
}

void SetCaption(QPushButton *button, const QString &text)
{
    button->setText(Ui::ShownText(text));
}

// At 96 dpi, 2200 twips are 146.67 pixels, rounded to 147.
int TwipsToPx(const QWidget *w, double twips)
{
    return int(std::lround(twips / 1440.0 * w->logicalDpiX()));
}
