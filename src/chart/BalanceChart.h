#pragma once

#include <QDate>
#include <QImage>
#include <QWidget>

#include "chart/BalanceSeries.h"

// The balance of one item over time: a step line of the running balance
// above, the increases (up) and decreases (down) of each day, week or month
// as bars below, a date axis and a value axis labelled with the ledger's
// quantity word. Hovering shows the date and the balance at that day's end.
class BalanceChart : public QWidget {
    Q_OBJECT
public:
    explicit BalanceChart(QWidget *parent = nullptr);

    void setSeries(const BalanceSeries &series, const QString &qtyWord);
    const BalanceSeries &series() const { return series_; }
    void setBucket(ChartBucket bucket);
    // The line over the plot (the window's title: the item and what is drawn).
    void setTitle(const QString &title);
    QString title() const { return title_; }
    ChartBucket bucket() const { return bucket_; }

    // The day under x (widget coordinates), invalid outside the plot.
    QDate dateAt(int x) const;
    // Left edge of day d on the date axis.
    int xOf(const QDate &d) const;
    // The hover text for the mouse at x: the day, the balance at its end and
    // the bucket's increase and decrease; "" outside the plot.
    QString hoverTextAt(int x) const;
    QString hoverText() const { return hover_; }
    // The chart as the widget shows it, without the hover.
    QImage image() const;

    QSize sizeHint() const override { return {800, 480}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    struct Plot {
        QRect line;  // the balance
        QRect bars;  // increases and decreases
    };
    Plot plot(const QRect &all) const;
    void paintChart(QPainter &p, const QRect &all, bool withHover) const;

    BalanceSeries series_;
    QList<BucketSums> buckets_;
    QString qtyWord_;
    QString title_;
    ChartBucket bucket_ = ChartBucket::Day;
    double low_ = 0;  // balance range
    double high_ = 1;
    double barMax_ = 1;
    QString hover_;
    int hoverX_ = -1;
};
