#pragma once

#include <QList>
#include <QString>

class QComboBox;

// The five boxes of a moment in the journal, the editor and the summary:
// year, month, day ("01".."31"), hour and minute.
namespace PeriodBoxes {

// The moment they show, "yyyy-mm-dd HH:MM".
QString Text(const QList<QComboBox *> &boxes);

// Moves the day back to the last day of the month shown when that month is
// shorter.
void ClampDay(const QList<QComboBox *> &boxes);

}  // namespace PeriodBoxes
