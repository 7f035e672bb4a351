#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;
class QLabel;
class QPushButton;
class QComboBox;
class QAbstractItemView;

// Named controls of a window, placed where the window puts them (a null
// geometry leaves the placing to the caller). Texts are plain text, a CR
// breaks the line.
QLabel *MakeLabel(QWidget *parent, const QString &name, const QString &text, const QRect &geometry = QRect());
QPushButton *MakeButton(QWidget *parent, const QString &name, const QString &text,
                        const QRect &geometry = QRect());
// The list shows its entries without the hidden format characters
// (VisibleText); the entries keep them. Combo boxes made here do so too.
void ShowVisibleText(QAbstractItemView *view);
// An editable combo box keeps typed text as typed: no completion, and Enter
// adds no entry.
QComboBox *MakeCombo(QWidget *parent, const QString &name, const QRect &geometry = QRect(),
                     bool editable = false);

// The entries first..last as zero-padded numbers ("01" .. "12").
QStringList NumberedEntries(int first, int last, int digits = 2);
