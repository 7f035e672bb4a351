#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// Small builders shared by the administration windows: every caption is plain
// text and passes through Ui::ShownText.
QLabel *MakeLabel(QWidget *parent, const QString &name, const QString &text);
QPushButton *MakeButton(QWidget *parent, const QString &name, const QString &text);
void SetCaption(QLabel *label, const QString &text);
void SetCaption(QPushButton *button, const QString &text);
// Pixels for a length in twips at the widget's resolution.
int TwipsToPx(const QWidget *w, double twips);
