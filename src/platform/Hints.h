#pragma once

#include <QList>
#include <QString>

class QComboBox;
class QLabel;
class QWidget;

// What the pointer's tooltip and a screen reader tell of a control.
namespace Hints {

// The tooltip: text, then the key that does the same in brackets, e.g.
// "列出符合条件的记录（Enter）".
void Tip(QWidget *w, const QString &text, const QString &key = QString());
// The name a screen reader reads for w, also as its description: a list
// box that shows its value as its name still tells what it is.
void Name(QWidget *w, const QString &name);
// label names field: its buddy, so that a screen reader reads the label's
// text, as it is at the time, with the field.
void Label(QLabel *label, QWidget *field);
// label names whichever of fields is shown (screens that put one field or
// another under the same label).
void Label(QLabel *label, const QList<QWidget *> &fields);
// The five boxes of a moment (year, month, day, hour, minute), each named and
// explained by what the moment is ("开始", "截止", "记账") and its unit.
void Moment(const QList<QComboBox *> &boxes, const QString &what);

}  // namespace Hints
