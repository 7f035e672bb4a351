#pragma once

#include <QString>

#include "platform/Controls.h"

class QLabel;
class QPushButton;
class QWidget;

// Small helpers shared by the administration windows (the controls themselves
// come from platform/Controls.h): every caption passes through Ui::ShownText.
void SetCaption(QLabel *label, const QString &text);
void SetCaption(QPushButton *button, const QString &text);
// Pixels for a length in twips at the widget's resolution.
int TwipsToPx(const QWidget *w, double twips);
