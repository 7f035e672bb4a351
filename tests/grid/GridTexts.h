#pragma once

// What the grid tests share, without widgets: texts of blanks and rules, a
// grid's lines composed as the windows compose them, files read back.
#include <QDir>
#include <QFile>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTest>

#include "core/AppState.h"
#include "core/TextUtil.h"
#include "grid/Grid.h"
#include "support/TestEnv.h"

namespace GridTest {

using namespace Qt::StringLiterals;

inline QString Sp(int n)
{
    return QString(n, QLatin1Char(' '));
}
inline QString Rules(int n, char16_t junction)
{
    return QString(n, QChar(0x2500)) + QChar(junction);
}
inline constexpr char16_t kCross = u'┼';
inline constexpr char16_t kBottom = u'┴';

inline QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

inline QString TempPath(const QString &name)
{
    const QString p = QDir(TestEnv::TempFolder()).filePath(name);
    QFile::remove(p);
    return p;
}

// Unit positions of the bars and junctions in a line.
inline QList<int> Junctions(const QString &line)
{
    QList<int> out;
    int pos = 0;
    for (const QChar c : line) {
        pos += GridWidth(QString(c));
        if (c == u'│' || c == u'┼' || c == u'┴')
            out.append(pos);
    }
    return out;
}

// The words every grid test runs with.
inline void UseGridWords()
{
    App().ItemWord = u"物品"_s;
    App().QtyWord = u"存量"_s;
}

// Common ground of the grid tests: the test environment once, then a clean
// state and the grid's words before every test.
class GridTestCase : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    void init()
    {
        TestEnv::ResetState();
        UseGridWords();
    }
};

// A grid's lines and ids as a window lists them: header, separator,
// (data, separator)..., totals, closing lines.
struct GridTexts {
    QStringList lines;
    QStringList ids;
};
inline GridTexts Compose(GridLayout layout, const QStringList &data, const QStringList &dataIds,
                         const QString &totals)
{
    GridTexts g;
    g.lines = GridHeaderLines(layout, App().ItemWord, App().QtyWord);
    const QString separator = GridRuleLine(layout, GridRuleKind::Separator);
    g.lines << separator;
    for (qsizetype i = 0; i < data.size(); ++i) {
        g.ids.resize(g.lines.size());
        g.ids << dataIds.value(i);
        g.lines << data.at(i) << separator;
    }
    g.lines << totals << GridClosingLineTexts(layout);
    g.ids.resize(g.lines.size());
    return g;
}

// The journal grid of the selection tests: 0 spacer, 1 caption, 2 S, 3 D,
// 4 S, 5 D, 6 S, 7 totals, 8 S, 9 spacer, 10 bottom.
inline GridTexts TwoEntryJournal()
{
    return Compose(GridLayout::Journal,
                   {JournalDataLine(u"a"_s, u"t"_s, u"i"_s, 1, std::nullopt, {}),
                    JournalDataLine(u"a"_s, u"t"_s, u"i"_s, 1, std::nullopt, {})},
                   {u"A0101"_s, u"A0102"_s}, JournalTotalsLine(2, 0, std::nullopt));
}

// The summary of the item tests: 0,1 header, 2 separator, 3 long item, 4 sep,
// 5 "[A]", 6 sep, 7 "a*b", 8 sep, 9 unknown, 10 sep, 11 totals, 12 sep,
// 13 spacer, 14 bottom.
inline const QString kLongItem = u"一二三四五六七八九十甲乙丙丁戊己庚辛壬癸"_s;
inline QStringList ItemLines()
{
    return {SummaryDataLine(kLongItem, 0, 0, 0, 0), SummaryDataLine(u"[A]"_s, 0, 0, 0, 0),
            SummaryDataLine(u"a*b"_s, 0, 0, 0, 0), SummaryDataLine(u"梨"_s, 0, 0, 0, 0)};
}
// Its chooser: "a*bc" comes first, so "a*b" must be found by its exact name,
// not by the pattern.
inline QStringList ItemChooser()
{
    return {u"全部物品"_s, QString(), u"A"_s,  u"a*bc"_s, u"一二三四五六七八九十甲乙丙丁戊X"_s,
            kLongItem,     u"[A]"_s,  u"a*b"_s};
}

// Names and remarks holding hidden format characters (columns "name" and
// "remark").
inline void HiddenFormatRows()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("remark");
    QTest::newRow("right-to-left override") << u"\u202E苹果"_s << u"\u202E5.4321"_s;
    QTest::newRow("override mid name") << u"螺丝\u202E12"_s << u"ab\u202Ecd"_s;
    QTest::newRow("embeddings and pop") << u"\u202A甲\u202B乙\u202C"_s << u"\u202Dx\u202C"_s;
    QTest::newRow("isolates") << u"\u2066a\u2067b\u2068c\u2069"_s << u"\u2067-5\u2069"_s;
    QTest::newRow("marks") << u"\u200E\u200F\u061Cname"_s << u"\u200F"_s;
    QTest::newRow("zero-width and joiners")
        << u"a\u200Bb\u200Cc\u200Dd\u2060e"_s << u"\u2061\u2062\u2063\u2064"_s;
    QTest::newRow("byte-order mark") << u"\uFEFF梨"_s << u"\uFEFF"_s;
    QTest::newRow("many overrides in a long name") << QString(u"\u202E甲"_s).repeated(30) << QString();
    QTest::newRow("hebrew letters stay") << u"\u05D0\u05D1 12"_s << u"\u05D2"_s;
}

// The chooser of the hidden-name tests: the stored name after a near miss.
inline QStringList HiddenNameChooser(const QString &name)
{
    return {u"全部物品"_s, QString(), VisibleText(name) + u"x"_s, name};
}

}  // namespace GridTest
