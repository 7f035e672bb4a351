#include "journal/PeriodBoxes.h"

#include <QComboBox>

#include "journal/JournalLogic.h"

namespace PeriodBoxes {

QString Text(const QList<QComboBox *> &boxes)
{
    return boxes.at(0)->currentText() + QLatin1Char('-') + boxes.at(1)->currentText() + QLatin1Char('-') +
           boxes.at(2)->currentText() + QLatin1Char(' ') + boxes.at(3)->currentText() + QLatin1Char(':') +
           boxes.at(4)->currentText();
}

void ClampDay(const QList<QComboBox *> &boxes)
{
    if (boxes.size() < 3 || boxes.at(2)->count() == 0)
        return;
    const int day = boxes.at(2)->currentIndex();
    const int clamped =
        Journal::ClampedDayIndex(boxes.at(0)->currentText().toInt(), boxes.at(1)->currentText().toInt(), day);
    if (clamped != day)
        boxes.at(2)->setCurrentIndex(clamped);
}

}  // namespace PeriodBoxes
