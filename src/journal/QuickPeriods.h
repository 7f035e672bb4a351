#pragma once

#include <QList>
#include <QWidget>

class QComboBox;
class QToolButton;

// The buttons 今天, 本周, 本月, 上月 and 本年 beside a window's period boxes:
// each sets both rows to its period (Journal::QuickPeriodOf), today being the
// server's date as last read.
class QuickPeriods : public QWidget {
    Q_OBJECT
public:
    QuickPeriods(const QList<QComboBox *> &from, const QList<QComboBox *> &to, QWidget *parent);

    // CmdPeriod(0) .. CmdPeriod(4), in the order of the captions.
    QToolButton *button(int i) const { return buttons_.value(i); }

Q_SIGNALS:
    void chosen();

private:
    void apply(int kind);

    QList<QComboBox *> from_;
    QList<QComboBox *> to_;
    QList<QToolButton *> buttons_;
};
