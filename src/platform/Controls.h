#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;
class QLabel;
class QPushButton;
class QComboBox;

// Named controls of a window, placed where the window puts them (a null
// geometry leaves the placing to the caller). Texts are plain text, a CR
// breaks the line.
QLabel *MakeLabel(QWidget *parent, const QString &name, const QString &text, const QRect &geometry = QRect());
QPushButton *MakeButton(QWidget *parent, const QString &name, const QString &text,
                        const QRect &geometry = QRect());
// An editable combo box keeps typed text as typed: no completion, and Enter
// adds no entry.
QComboBox *MakeCombo(QWidget *parent, const QString &name, const QRect &geometry = QRect(),
                     bool editable = false);

// The entries first..last as zero-padded numbers ("01" .. "12").
QStringList NumberedEntries(int first, int last, int digits = 2);
