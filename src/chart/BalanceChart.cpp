/*
 * Draws a balance over time as a step line, with bars for increases and decreases below it on the
 * same date axis. setSeries derives the value range from the opening balance and the daily sums,
 * then calls setBucket, which groups the days into bars and fixes their scale. plot computes the
 * two rectangles that painting, xOf and dateAt share, so a mouse position leads back to the date
 * drawn there. paintChart serves both the screen and image(), which leaves out the hover box.
 */
#include "chart/BalanceChart.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "core/TextUtil.h"
#include "platform/Colours.h"

namespace {

// The colours of a chart drawn on a palette: ground and text from it, the
// line, the bars and the rules made out from it against that ground (3:1 is
// enough for lines and bars, text takes 4.5:1).
struct Pens {
    // Members are initialised in the order declared here, and later ones use earlier ones: ground
    // must precede text, text must precede grid and axis, and tipGround must precede tipText.
    QColor ground, text, grid, axis, line, increase, decrease, tipGround, tipText;
    explicit Pens(const QPalette &p)
        : ground(p.color(QPalette::Base)),
          text(Readable(p.color(QPalette::Text), ground)),
          grid(Mix(ground, text, 0.15)),
          axis(Mix(ground, text, 0.5)),
          line(Readable(p.color(QPalette::Highlight), ground, 3.0)),
          increase(Readable(QColor(0x2e, 0x9e, 0x4f), ground, 3.0)),
          decrease(Readable(QColor(0xd0, 0x40, 0x40), ground, 3.0)),
          tipGround(p.color(QPalette::ToolTipBase)),
          tipText(Readable(p.color(QPalette::ToolTipText), tipGround))
    {
    }
    static QColor Mix(const QColor &a, const QColor &b, double t)
    {
        return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                                float(a.greenF() + (b.greenF() - a.greenF()) * t),
                                float(a.blueF() + (b.blueF() - a.blueF()) * t));
    }
};

// A step of 1, 2 or 5 times a power of ten that cuts range into about n parts.
double NiceStep(double range, int n)
{
    if (range <= 0)
        return 1;
    // For a range of 1300 and n = 5, raw is 260 and power 100; 1 and 2 times 100 are too small, so
    // the step is 500. Rounding goes upwards, so there are rarely more parts than asked for.
    const double raw = range / n;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * power)
            return m * power;
    return 10 * power;
}

QString DateLabel(const QDate &d, ChartBucket b)
{
    return d.toString(b == ChartBucket::Month ? QStringLiteral("yyyy-MM") : QStringLiteral("yyyy-MM-dd"));
}

}  // namespace

BalanceChart::BalanceChart(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Chart"));
    setMouseTracking(true);
    // Qt does not clear the background with this attribute, so paintChart has to fill the whole
    // area before it draws.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(480, 300);
}

void BalanceChart::setSeries(const BalanceSeries &series, const QString &qtyWord)
{
    series_ = series;
    qtyWord_ = qtyWord;
    // The value axis holds every balance the line reaches.
    low_ = high_ = series_.opening;
    double b = series_.opening;
    for (const DaySums &d : series_.days) {
        b += d.increase - d.decrease;
        low_ = std::min(low_, b);
        high_ = std::max(high_, b);
    }
    // Balances from 100 to 300 get a pad of 10 and an axis from 90 to 310. A flat line has no
    // range to take a share of and gets 1 on each side, which also keeps the division in
    // paintChart away from zero.
    const double pad = (high_ - low_) * 0.05;
    if (high_ - low_ < 1e-9) {
        low_ -= 1;
        high_ += 1;
    } else {
        low_ -= pad;
        high_ += pad;
    }
    setBucket(series_.isEmpty() ? ChartBucket::Day : BucketFor(series_.first, series_.last));
}

void BalanceChart::setBucket(ChartBucket bucket)
{
    bucket_ = bucket;
    buckets_ = Bucketed(series_, bucket_);
    barMax_ = 0;
    for (const BucketSums &s : buckets_)
        barMax_ = std::max({barMax_, s.increase, s.decrease});
    // The bars' scale ends at a round value above the largest bar.
    const double step = NiceStep(barMax_, 10);
    // A largest bar of 1300 gives a step of 200 and 6.5 steps, so the scale ends at 1400. The
    // small subtraction keeps an exact multiple from rising a whole step through rounding error.
    // Without any bars the scale is 1, because bar heights are divided by it.
    barMax_ = barMax_ > 0 ? std::ceil(barMax_ / step - 1e-9) * step : 1;
    update();
}

void BalanceChart::setTitle(const QString &title)
{
    title_ = title;
    update();
}

// The left margin fits the widest of the quantity word and the limits of both scales. The line
// gets 62 percent of the height, and one text line separates it from the bars: of 400 pixels with
// 16-pixel text, 248 go to the line and 136 to the bars.
BalanceChart::Plot BalanceChart::plot(const QRect &all) const
{
    const QFontMetrics fm(font());
    int label = fm.horizontalAdvance(qtyWord_);
    for (double v : {low_, high_, barMax_, -barMax_})
        label = std::max(label, fm.horizontalAdvance(NumStr(v)));
    const QRect area = all.adjusted(label + 16, fm.height() + 12, -20, -(fm.height() * 2 + 12));
    const int lineHeight = area.height() * 62 / 100;
    return {QRect(area.left(), area.top(), area.width(), lineHeight),
            QRect(area.left(), area.top() + lineHeight + fm.height(), area.width(),
                  area.height() - lineHeight - fm.height())};
}

// Both end days count, so each day has a width of its own and the day after the last falls on the
// right end. With 10 days on 500 pixels, the fourth day starts 150 pixels in.
int BalanceChart::xOf(const QDate &d) const
{
    const QRect line = plot(rect()).line;
    if (series_.isEmpty())
        return line.left();
    const qint64 days = series_.first.daysTo(series_.last) + 1;
    return line.left() + int(std::llround(double(series_.first.daysTo(d)) * line.width() / double(days)));
}

QDate BalanceChart::dateAt(int x) const
{
    const QRect line = plot(rect()).line;
    if (series_.isEmpty() || x < line.left() || x > line.right())
        return {};
    const qint64 days = series_.first.daysTo(series_.last) + 1;
    // Rounds down to the day whose strip holds x: with 10 days on 500 pixels, offset 149 gives
    // 2.98 and thus the third day. The upper bound keeps the result within the series.
    const qint64 k = std::min<qint64>(days - 1, qint64(double(x - line.left()) * days / line.width()));
    return series_.first.addDays(k);
}

QString BalanceChart::hoverTextAt(int x) const
{
    const QDate d = dateAt(x);
    if (!d.isValid())
        return {};
    QString text = d.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("  ") + qtyWord_ +
                   QStringLiteral("：") + NumStr(series_.balanceAt(d));
    const QDate start = BucketStart(d, bucket_);
    for (const BucketSums &s : buckets_) {
        if (s.start != start)
            continue;
        const QString span = bucket_ == ChartBucket::Day    ? QStringLiteral("当日")
                             : bucket_ == ChartBucket::Week ? QStringLiteral("当周")
                                                            : QStringLiteral("当月");
        text += QStringLiteral("  ") + span + QStringLiteral("增加 ") + NumStr(s.increase) +
                QStringLiteral("，减少 ") + NumStr(s.decrease);
        break;
    }
    return text;
}

QImage BalanceChart::image() const
{
    QImage img(size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(palette().color(QPalette::Base));
    QPainter p(&img);
    // plot measures with the widget's font while paintChart measures with the painter's, so both
    // must be the same for labels to fit their margins.
    p.setFont(font());
    paintChart(p, rect(), false);
    return img;
}

void BalanceChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintChart(p, rect(), true);
}

void BalanceChart::mouseMoveEvent(QMouseEvent *event)
{
    const int x = int(event->position().x());
    const QString text = hoverTextAt(x);
    if (text != hover_ || x != hoverX_) {
        hover_ = text;
        hoverX_ = text.isEmpty() ? -1 : x;
        update();
    }
}

void BalanceChart::leaveEvent(QEvent *)
{
    hover_.clear();
    hoverX_ = -1;
    update();
}

// all has to equal rect(), as both callers pass it: the plots are laid out from all, but xOf
// places dates by rect(), and the two would drift apart otherwise.
void BalanceChart::paintChart(QPainter &p, const QRect &all, bool withHover) const
{
    const Pens pens(palette());
    p.fillRect(all, pens.ground);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QFontMetrics fm(p.font());
    const Plot pl = plot(all);
    p.setPen(pens.text);
    p.drawText(QRect(all.left() + 4, all.top() + 4, pl.line.left(), fm.height()), Qt::AlignLeft, qtyWord_);
    if (!title_.isEmpty())
        p.drawText(QRect(pl.line.left(), all.top() + 4, pl.line.width(), fm.height()), Qt::AlignHCenter,
                   title_);
    if (series_.isEmpty()) {
        p.drawText(pl.line, Qt::AlignCenter, QStringLiteral("没有数据"));
        return;
    }

    // Value axis of the balance, with grid lines at round values.
    auto yOf = [&](double v) {
        return pl.line.bottom() - int(std::llround((v - low_) / (high_ - low_) * pl.line.height()));
    };
    const double step = NiceStep(high_ - low_, 5);
    // Starts at the first multiple of the step not below low_: an axis from 90 to 310 has a step
    // of 50 and lines from 100 to 300.
    for (double v = std::ceil(low_ / step) * step; v <= high_; v += step) {
        const int y = yOf(v);
        p.setPen(pens.grid);
        p.drawLine(pl.line.left(), y, pl.line.right(), y);
        p.setPen(pens.text);
        // Repeated adding can leave a tiny remainder where zero is meant; it is shown as 0.
        p.drawText(QRect(all.left(), y - fm.height() / 2, pl.line.left() - 6, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, NumStr(std::abs(v) < step * 1e-9 ? 0 : v));
    }
    p.setPen(pens.text);
    p.drawRect(pl.line.adjusted(0, 0, -1, -1));

    // Bars: increases up and decreases down from the middle line.
    const int mid = pl.bars.top() + pl.bars.height() / 2;
    const double half = pl.bars.height() / 2.0 - 2;
    p.drawText(QRect(all.left(), pl.bars.top(), pl.bars.left() - 6, fm.height()),
               Qt::AlignRight | Qt::AlignTop, NumStr(barMax_));
    p.drawText(QRect(all.left(), mid - fm.height() / 2, pl.bars.left() - 6, fm.height()),
               Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("0"));
    p.drawText(QRect(all.left(), pl.bars.bottom() - fm.height(), pl.bars.left() - 6, fm.height()),
               Qt::AlignRight | Qt::AlignBottom, NumStr(-barMax_));
    for (const BucketSums &s : buckets_) {
        // A week or month can begin before the series or end after it, so its edges are held
        // inside the plot. Each bar takes 40 percent of the bucket: 50 pixels give two bars of 20
        // with 5 free on either side.
        const int x0 = std::max(pl.bars.left(), xOf(s.start));
        const int x1 = std::min(pl.bars.right(), xOf(s.end.addDays(1)));
        const int w = std::max(1, (x1 - x0) * 4 / 10);
        const int gap = std::max(0, (x1 - x0 - 2 * w) / 2);
        if (s.increase > 0) {
            const int h = std::max(1, int(s.increase / barMax_ * half));
            p.fillRect(QRect(x0 + gap, mid - h, w, h), pens.increase);
        }
        if (s.decrease > 0) {
            const int h = std::max(1, int(s.decrease / barMax_ * half));
            p.fillRect(QRect(x0 + gap + w, mid, w, h), pens.decrease);
        }
    }
    p.setPen(pens.axis);
    p.drawLine(pl.bars.left(), mid, pl.bars.right(), mid);
    p.setPen(pens.text);
    p.drawRect(pl.bars.adjusted(0, 0, -1, -1));

    // The step line: flat through each day, a jump where entries moved it.
    QPainterPath path;
    double b = series_.opening;
    path.moveTo(pl.line.left(), yOf(b));
    // Needs the days in ascending order, or the line would run backwards. Each jump stands at the
    // start of its day, and the last balance is carried on to the right edge.
    for (const DaySums &d : series_.days) {
        const int x = xOf(d.day);
        path.lineTo(x, yOf(b));
        b += d.increase - d.decrease;
        path.lineTo(x, yOf(b));
    }
    path.lineTo(pl.line.right(), yOf(b));
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(pens.line, 2));
    p.drawPath(path);
    p.setRenderHint(QPainter::Antialiasing, false);

    // Date axis: labels at bucket starts, as many as fit side by side.
    p.setPen(pens.text);
    const int labelW = fm.horizontalAdvance(DateLabel(series_.last, bucket_)) + 16;
    int lastRight = INT_MIN;
    for (const BucketSums &s : buckets_) {
        const QDate d = std::max(s.start, series_.first);
        const int x = xOf(d);
        // Skips a label that would touch the one before it or reach too far past the right edge;
        // the first always passes the left test because lastRight starts at INT_MIN.
        if (x - labelW / 2 < lastRight || x + labelW / 2 > all.right() + labelW / 4)
            continue;
        p.drawLine(x, pl.bars.bottom(), x, pl.bars.bottom() + 4);
        p.drawText(QRect(x - labelW / 2, pl.bars.bottom() + 6, labelW, fm.height()), Qt::AlignHCenter,
                   DateLabel(d, bucket_));
        lastRight = x + labelW / 2;
    }

    if (withHover && hoverX_ >= 0 && !hover_.isEmpty()) {
        p.setPen(QPen(pens.axis, 1, Qt::DashLine));
        p.drawLine(hoverX_, pl.line.top(), hoverX_, pl.bars.bottom());
        const int w = fm.horizontalAdvance(hover_) + 12;
        int x = hoverX_ + 8;
        if (x + w > all.right())
            x = hoverX_ - 8 - w;
        const QRect box(x, pl.line.top() + 4, w, fm.height() + 8);
        p.fillRect(box, pens.tipGround);
        p.setPen(pens.tipText);
        p.drawRect(box.adjusted(0, 0, -1, -1));
        p.drawText(box, Qt::AlignCenter, hover_);
    }
}
