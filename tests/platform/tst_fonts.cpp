/*
 * Checks how fonts are judged for drawing text in a grid of fixed-width columns. One test measures
 * single families with CheckGridFont, the next lets ChooseGridFamily pick from ordered lists, and
 * the last takes the font GridFont delivers and measures real cell texts with it. The first two
 * run at kGridPixelSize and read their cases from data tables. The expected results depend on the
 * installed faces, so a machine with other fonts can fail here with unchanged code.
 */
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QTest>

#include "core/AppState.h"
#include "platform/Fonts.h"
#include "support/TestEnv.h"

using namespace Qt::StringLiterals;

// QTest keeps table values in QVariant, so the enum must be a known metatype before addColumn and
// QFETCH can carry it.
Q_DECLARE_METATYPE(GridFit)

class TestFonts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    void cleanup() { TestEnv::ResetState(); }

    // The faces installed by scripts/deps.sh, measured as the program does.
    void checkMeasuresTheFace_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<GridFit>("fit");
        QTest::newRow("Noto SC") << u"Noto Sans Mono CJK SC"_s << GridFit::Full;
        QTest::newRow("Noto TC") << u"Noto Sans Mono CJK TC"_s << GridFit::Full;
        // Japanese quotation marks are half width.
        QTest::newRow("Noto JP") << u"Noto Sans Mono CJK JP"_s << GridFit::Grid;
        QTest::newRow("WenQuanYi Zen Hei Mono") << u"WenQuanYi Zen Hei Mono"_s << GridFit::Grid;
        // Monospaced Latin: box drawing at ASCII width, Chinese from a fallback.
        QTest::newRow("DejaVu Sans Mono") << u"DejaVu Sans Mono"_s << GridFit::None;
        // Proportional Chinese face.
        QTest::newRow("Noto Sans CJK SC") << u"Noto Sans CJK SC"_s << GridFit::None;
        QTest::newRow("missing") << u"No Such Face Mono"_s << GridFit::None;
    }
    void checkMeasuresTheFace()
    {
        QFETCH(QString, family);
        QFETCH(GridFit, fit);
        QCOMPARE(CheckGridFont(family, kGridPixelSize), fit);
    }

    void firstFittingFaceWins_data()
    {
        QTest::addColumn<QStringList>("families");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("first choice") << GridFontCandidates() << u"Noto Sans Mono CJK SC"_s;
        QTest::newRow("first missing")
            << QStringList{u"No Such Face Mono"_s, u"DejaVu Sans Mono"_s, u"Noto Sans Mono CJK TC"_s}
            << u"Noto Sans Mono CJK TC"_s;
        // The first family measures as Grid in the table above, so a search that stopped at the
        // first usable face would return it. The later Full face has to win.
        QTest::newRow("a full fit beats an earlier grid fit")
            << QStringList{u"WenQuanYi Zen Hei Mono"_s, u"Noto Sans Mono CJK HK"_s}
            << u"Noto Sans Mono CJK HK"_s;
        QTest::newRow("else the first grid fit")
            << QStringList{u"DejaVu Sans Mono"_s, u"WenQuanYi Zen Hei Mono"_s, u"Noto Sans Mono CJK JP"_s}
            << u"WenQuanYi Zen Hei Mono"_s;
        // With no usable face the result is an empty name, not the last or nearest candidate.
        QTest::newRow("none fits") << QStringList{u"No Such Face Mono"_s, u"DejaVu Sans Mono"_s} << QString();
    }
    void firstFittingFaceWins()
    {
        QFETCH(QStringList, families);
        QFETCH(QString, chosen);
        QCOMPARE(ChooseGridFamily(families, kGridPixelSize), chosen);
    }

    // The face the grids get keeps the columns: the grid places every cell at
    // the pixel its width units give, so each cell's text must fill its
    // units to within a pixel.
    void gridFontKeepsTheColumns()
    {
        // Emptied first, so the name compared below must have been put there by the GridFont call.
        App().Platform.gridFontFamily.clear();
        const QFont f = GridFont();
        QCOMPARE(App().Platform.gridFontFamily, u"Noto Sans Mono CJK SC"_s);
        QCOMPARE(QFontInfo(f).family(), u"Noto Sans Mono CJK SC"_s);
        // Half of an even pixel size is a whole number, so a half-width cell needs no rounding
        // that could add up along a row.
        QCOMPARE(f.pixelSize() % 2, 0);
        const QFontMetricsF m(f);
        const qreal half = QFontMetrics(f).horizontalAdvance(u'0');
        for (const QString &cell :
             {u"管理员  │"_s, u"2013-01-11 08:51│"_s, u"苹果“红”，（箱）│"_s, u"  +12.5│"_s,
              u"────────────────┼"_s, u"一二三四五六七八九十甲乙丙丁戊己庚辛壬癸"_s}) {
            int units = 0;
            // Printable ASCII counts one unit, everything else two, box drawing and curly quotes
            // included. The cell with +12.5 has seven ASCII characters and one bar: 7 + 2 = 9
            // units, so it must measure nine times the advance of '0'.
            for (const QChar c : cell)
                units += c.unicode() >= 0x20 && c.unicode() <= 0x7E ? 1 : 2;
            QVERIFY2(qAbs(m.horizontalAdvance(cell) - units * half) < 1.0, qPrintable(cell));
        }
    }
};

QTEST_MAIN(TestFonts)
#include "tst_fonts.moc"
