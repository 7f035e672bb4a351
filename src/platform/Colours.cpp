/*
 * Converts stored colour codes to colours and back, and keeps text readable against its ground.
 * Readable does the correcting, judging each candidate with ContrastRatio. Two event filters apply
 * it, one to a single widget's window text, the other to the application's palette through
 * ReadablePalette. Both correct once at set-up and again after a palette change, and write only
 * what differs, because their own write raises the same event again.
 */
#include "platform/Colours.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "core/Announcement.h"

namespace {
// Windows system colour indices that other clients store.
QPalette::ColorRole SystemColorRole(int index)
{
    switch (index) {
        case 18:
            return QPalette::ButtonText;
        case 8:
        default:
            return QPalette::WindowText;
    }
}
}  // namespace

QColor ColorFromCode(qint32 code, const QPalette &palette)
{
    // The sign bit marks a system colour and the low byte is its index: 0x80000012 is negative and
    // gives 18, the button text.
    if (code < 0)
        return palette.color(QPalette::Active, SystemColorRole(code & 0xFF));
    return QColor(code & 0xFF, (code >> 8) & 0xFF, (code >> 16) & 0xFF);
}

qint32 CodeFromColor(const QColor &color, const QPalette &palette)
{
    const QRgb rgb = color.rgb();
    // A colour that equals a palette text colour becomes a system code, so it follows the palette
    // when read back. Window text wins when both roles look the same.
    if (rgb == palette.color(QPalette::Active, QPalette::WindowText).rgb())
        return kColorWindowText;
    if (rgb == palette.color(QPalette::Active, QPalette::ButtonText).rgb())
        return kColorButtonText;
    // (255, 128, 0) gives 255 + 128 * 256 = 33023. The result is never negative, so it can't be
    // taken for a system colour.
    return qint32(qRed(rgb) | (qGreen(rgb) << 8) | (qBlue(rgb) << 16));
}

double RelativeLuminance(const QColor &color)
{
    const auto channel = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const QColor c = color.toRgb();
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double ContrastRatio(const QColor &a, const QColor &b)
{
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    // The 0.05 keeps black from dividing by zero: white on black gives 1.05 / 0.05 = 21, in either
    // argument order.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor Readable(const QColor &color, const QColor &background, double ratio)
{
    if (ContrastRatio(color, background) >= ratio)
        return color;
    const QColor hsl = color.toHsl();
    // Away from the background first: lighter on a dark one, darker on a light one.
    const bool darkGround = RelativeLuminance(background) < 0.18;
    // At the default 4.5 the first direction is enough: a ground at luminance 0.18 allows 1.05 /
    // 0.23 = 4.56 with white and 0.23 / 0.05 = 4.6 with black. Higher ratios may need the second
    // direction or the fallback below.
    for (const bool lighter : {darkGround, !darkGround}) {
        for (int step = 1; step <= 100; ++step) {
            const double l = std::clamp(hsl.lightnessF() + (lighter ? step : -step) / 100.0, 0.0, 1.0);
            // Back to RGB because QColor's comparison also looks at the colour model; an HSL
            // result would differ from an equal palette colour.
            const QColor c = QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), float(l)).toRgb();
            if (ContrastRatio(c, background) >= ratio)
                return c;
        }
    }
    return ContrastRatio(Qt::black, background) >= ContrastRatio(Qt::white, background) ? QColor(Qt::black)
                                                                                        : QColor(Qt::white);
}

namespace {

// Sets the text colour again after each palette change; the change it makes
// itself leaves the colour as it is and ends there.
class ReadableText : public QObject {
public:
    ReadableText(QWidget *w, QColor (*wanted)(const QPalette &)) : QObject(w), w_(w), wanted_(wanted)
    {
        w->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == w_ && e->type() == QEvent::PaletteChange)
            apply();
        return false;
    }

private:
    void apply()
    {
        QPalette p = w_->palette();
        // The disabled group is left out and keeps its muted colour.
        for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
            const QColor c = Readable(wanted_(p), p.color(g, QPalette::Window));
            if (p.color(g, QPalette::WindowText) != c)
                p.setColor(g, QPalette::WindowText, c);
        }
        if (p != w_->palette())
            w_->setPalette(p);
    }

    QWidget *w_;
    QColor (*wanted_)(const QPalette &);
};

}  // namespace

QPalette ReadablePalette(const QPalette &palette)
{
    QPalette p = palette;
    for (const QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        const auto fix = [&](QPalette::ColorRole text, QPalette::ColorRole ground) {
            const QColor c = Readable(p.color(g, text), p.color(g, ground));
            if (c != p.color(g, text))
                p.setColor(g, text, c);
        };
        fix(QPalette::Text, QPalette::Base);
        fix(QPalette::WindowText, QPalette::Window);
        fix(QPalette::ButtonText, QPalette::Button);
        fix(QPalette::ToolTipText, QPalette::ToolTipBase);
        fix(QPalette::Link, QPalette::Base);
        // Starts from the link colour the base has just produced, so where the two grounds pull
        // apart, the window has the last word.
        fix(QPalette::Link, QPalette::Window);
        // The selection keeps its text colour; its ground gives way.
        const QColor highlight =
            Readable(p.color(g, QPalette::Highlight), p.color(g, QPalette::HighlightedText));
        if (highlight != p.color(g, QPalette::Highlight))
            p.setColor(g, QPalette::Highlight, highlight);
    }
    return p;
}

namespace {

class ReadablePaletteKeeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // A filter on qApp sees the events of other objects too; this check handles the change
        // once, not per receiver.
        if (o == qApp && e->type() == QEvent::ApplicationPaletteChange)
            apply();
        return false;
    }

public:
    static void apply()
    {
        const QPalette fixed = ReadablePalette(QApplication::palette());
        if (fixed != QApplication::palette())
            QApplication::setPalette(fixed);
    }
};

}  // namespace

void KeepPaletteReadable()
{
    // The keeper dies with qApp and the pointer then clears, so repeated calls share one keeper
    // and a new application object gets its own.
    static QPointer<ReadablePaletteKeeper> keeper;
    if (!keeper) {
        keeper = new ReadablePaletteKeeper(qApp);
        qApp->installEventFilter(keeper);
    }
    ReadablePaletteKeeper::apply();
}

void KeepReadableText(QWidget *w, QColor (*wanted)(const QPalette &))
{
    // The widget owns the filter as its parent. Call this once per widget, since each call adds
    // another filter.
    new ReadableText(w, wanted);
}

void SetButtonColour(QPushButton *b, const QColor &background)
{
    b->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: #000000; }"
                                    " QPushButton:disabled { color: #505050; }")
                         .arg(background.name()));
}
