/*
 * Makes one button for each caption of Journal::QuickPeriodCaptions and, on a click, sets both
 * rows of boxes to the matching period. A caption's position is its only link to the period: the
 * click handler captures it and apply() casts it to Journal::QuickPeriod. The captions therefore
 * have to stand in the order of that enumeration.
 */
#include "journal/QuickPeriods.h"

#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QToolButton>

#include "core/AppState.h"
#include "core/TextUtil.h"
#include "journal/JournalLogic.h"
#include "journal/PeriodBoxes.h"
#include "platform/Form.h"

QuickPeriods::QuickPeriods(const QList<QComboBox *> &from, const QList<QComboBox *> &to, QWidget *parent)
    : QWidget(parent), from_(from), to_(to)
{
    setObjectName(QStringLiteral("QuickPeriods"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    const QStringList captions = Journal::QuickPeriodCaptions();
    for (int i = 0; i < captions.size(); ++i) {
        auto *b = new QToolButton(this);
        b->setObjectName(ControlName(QStringLiteral("CmdPeriod"), i));
        b->setText(captions.at(i));
        b->setAccessibleName(QStringLiteral("时段：") + captions.at(i));
        b->setFocusPolicy(Qt::StrongFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        connect(b, &QToolButton::clicked, this, [this, i] { apply(i); });
        layout->addWidget(b);
        buttons_ << b;
    }
}

void QuickPeriods::apply(int kind)
{
    const QDate today = ParseDate(App().ServerDate).date();
    // A server date that cannot be parsed leaves both rows alone and sends no signal.
    if (!today.isValid())
        return;
    const Period p = Journal::QuickPeriodOf(static_cast<Journal::QuickPeriod>(kind), today);
    PeriodBoxes::SelectWhole(from_, p.from);
    PeriodBoxes::SelectWhole(to_, p.to);
    // Sent once, after both rows, so that a listener reads the finished period.
    Q_EMIT chosen();
}
