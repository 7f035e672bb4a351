#include "platform/Fonts.h"

#include <QFontInfo>
#include <QFontMetrics>

#include "core/AppState.h"

namespace {
QFont GridFace(const QString &family, int pixelSize)
{
    QFont f(family);
    f.setStyleHint(QFont::TypeWriter);
    f.setPixelSize(pixelSize);
    f.setKerning(false);
    return f;
}

// Every character of `wide` is in the face itself (no fallback glyphs) and
// twice `half` wide.
bool AllWide(const QFontMetrics &m, const QString &wide, int half)
{
    for (const QChar c : wide)
        if (!m.inFont(c) || m.horizontalAdvance(c) != 2 * half)
            return false;
    return true;
}
}  // namespace

GridFit CheckGridFont(const QString &family, int pixelSize)
{
    const QFont f = GridFace(family, pixelSize);
    // Qt substitutes a face it does not have; only the face asked for counts.
    if (QFontInfo(f).family().compare(family, Qt::CaseInsensitive) != 0)
        return GridFit::None;
    const QFontMetrics m(f);
    const int half = m.horizontalAdvance(QLatin1Char('0'));
    if (half <= 0)
        return GridFit::None;
    for (char16_t u = 0x20; u <= 0x7E; ++u)
        if (m.horizontalAdvance(QChar(u)) != half)
            return GridFit::None;
    if (!AllWide(m, QStringLiteral("账本物品存量增减操作员备注汇总中文，。：；（）！？、│─┼┴"), half))
        return GridFit::None;
    // Quotation marks typed with a Chinese input method are wide in Chinese
    // faces and narrow in Japanese and Korean ones.
    return AllWide(m, QStringLiteral("“”‘’"), half) ? GridFit::Full : GridFit::Grid;
}

QString ChooseGridFamily(const QStringList &families, int pixelSize)
{
    QString grid;
    for (const QString &family : families) {
        const GridFit fit = CheckGridFont(family, pixelSize);
        if (fit == GridFit::Full)
            return family;
        if (fit == GridFit::Grid && grid.isEmpty())
            grid = family;
    }
    return grid;
}

QStringList GridFontCandidates()
{
    return {QStringLiteral("Noto Sans Mono CJK SC"),
            QStringLiteral("Noto Sans Mono CJK TC"),
            QStringLiteral("Noto Sans Mono CJK HK"),
            QStringLiteral("Sarasa Mono SC"),
            QStringLiteral("Sarasa Term SC"),
            QStringLiteral("AR PL UMing CN"),
            QStringLiteral("NSimSun"),
            QStringLiteral("WenQuanYi Zen Hei Mono"),
            QStringLiteral("Noto Sans Mono CJK JP"),
            QStringLiteral("Noto Sans Mono CJK KR")};
}

QFont GridFont()
{
    QString &family = App().Platform.gridFontFamily;
    if (family.isEmpty()) {
        family = ChooseGridFamily(GridFontCandidates(), kGridPixelSize);
        // With no face that keeps the columns, the first choice and the
        // monospaced fallback Qt finds for it.
        if (family.isEmpty())
            family = GridFontCandidates().constFirst();
    }
    return GridFace(family, kGridPixelSize);
}

QFont KaiFont(int pixelSize)
{
    QFont f;
    f.setFamilies(QStringList() << QStringLiteral("AR PL UKai CN") << QStringLiteral("AR PL UKai TW")
                                << QStringLiteral("KaiTi") << QStringLiteral("楷体")
                                << QStringLiteral("Noto Serif CJK SC"));
    f.setPixelSize(pixelSize);
    return f;
}

QFont WindowFont()
{
    QFont f;
    f.setFamilies(QStringList() << QStringLiteral("Noto Sans CJK SC") << QStringLiteral("Microsoft YaHei")
                                << QStringLiteral("SimSun"));
    f.setPixelSize(13);
    return f;
}
