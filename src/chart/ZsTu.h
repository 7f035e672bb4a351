#pragma once

#include <QDialog>
#include <QList>

#include "chart/BalanceSeries.h"

class QComboBox;
class QPushButton;
class BalanceChart;

// The chart window of one item: its balance over time, the bar period
// (按日 / 按周 / 按月, chosen from the span and switchable), the chart saved
// as a PNG file or copied.
class ZsTu : public QDialog {
    Q_OBJECT
public:
    ZsTu(const QString &item, const BalanceSeries &series, QWidget *parent = nullptr);

    BalanceChart *chart() const { return chart_; }
    QComboBox *bucketBox() const { return cmbBucket_; }

private:
    void savePng();
    void copyImage();

    QString item_;
    BalanceChart *chart_;
    QComboBox *cmbBucket_;
    QList<QPushButton *> cmd_;
};

// The day sums of item between from and to (texts yyyy-mm-dd HH:MM, both
// included; from "" means since the item's first entry, to "" up to today),
// read with one grouped statement. false when the statement failed.
bool ReadBalanceSeries(const QString &item, const QString &from, const QString &to, BalanceSeries *series);

// The command behind "余额走势图": reads the item's figures and shows its
// chart window modally; the messages of a failed read or an item without
// entries instead.
void ShowBalanceChart(QWidget *parent, const QString &item, const QString &from, const QString &to);
