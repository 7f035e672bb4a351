/*
 * Exercises LikeMatch, a wildcard matcher for whole texts: a star takes a run of characters, a
 * question mark one, a hash sign one ASCII digit and brackets one character from a list. Each row
 * gives text, pattern and the expected answer, which like compares. The last rows build patterns
 * from item names, whose special characters stay active.
 */
#include <QTest>

#include "core/Pattern.h"

class TstPattern : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void like_data();
    void like();
};

void TstPattern::like_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("match");
    QTest::newRow("literal") << u"物品A"_qs << u"物品A"_qs << true;
    QTest::newRow("case counts") << u"abc"_qs << u"ABC"_qs << false;
    QTest::newRow("star any run") << u"物品ABC"_qs << u"物品*"_qs << true;
    QTest::newRow("star empty run") << u"物品"_qs << u"物品*"_qs << true;
    QTest::newRow("star both sides") << u"xx苹果yy"_qs << u"*苹果*"_qs << true;
    QTest::newRow("star no match") << u"xx梨yy"_qs << u"*苹果*"_qs << false;
    // Taking "ab" at the start fails on "c" against "d", so the star must grow to cover "abc"
    // before "abd" fits.
    QTest::newRow("star backtracks") << u"abcabd"_qs << u"*abd"_qs << true;
    QTest::newRow("question one char") << u"a中c"_qs << u"a?c"_qs << true;
    QTest::newRow("question not zero") << u"ac"_qs << u"a?c"_qs << false;
    // The emoji takes two UTF-16 units in a QString, yet counts as one character here.
    QTest::newRow("question one emoji") << u"a😀c"_qs << u"a?c"_qs << true;
    QTest::newRow("hash digit") << u"A7"_qs << u"A#"_qs << true;
    QTest::newRow("hash not letter") << u"AB"_qs << u"A#"_qs << false;
    // Unicode classes the full-width seven as a digit, so a general digit test would wrongly
    // accept it.
    QTest::newRow("hash not full-width digit") << u"A７"_qs << u"A#"_qs << false;
    QTest::newRow("list") << u"b"_qs << u"[abc]"_qs << true;
    QTest::newRow("list miss") << u"d"_qs << u"[abc]"_qs << false;
    QTest::newRow("negated list") << u"d"_qs << u"[!abc]"_qs << true;
    QTest::newRow("negated list miss") << u"a"_qs << u"[!abc]"_qs << false;
    QTest::newRow("range") << u"m"_qs << u"[a-z]"_qs << true;
    QTest::newRow("range miss") << u"M"_qs << u"[a-z]"_qs << false;
    QTest::newRow("dash at end literal") << u"-"_qs << u"[a-]"_qs << true;
    QTest::newRow("bracketed star literal") << u"a*b"_qs << u"a[*]b"_qs << true;
    QTest::newRow("bracketed star not any") << u"axb"_qs << u"a[*]b"_qs << false;
    // Without a closing bracket there is no list, and the bracket stands for itself.
    QTest::newRow("open bracket literal") << u"[A"_qs << u"[A"_qs << true;
    QTest::newRow("empty pattern") << QString() << QString() << true;
    QTest::newRow("empty text, star") << QString() << u"*"_qs << true;
    QTest::newRow("empty text, question") << QString() << u"?"_qs << false;
    // Pattern characters that come from an item name keep their meaning.
    QTest::newRow("item [A] in *..*: the list") << u"xAy"_qs << u"*[A]*"_qs << true;
    // The stars take the two brackets and the list takes the A.
    QTest::newRow("item [A] in *..*: not itself") << u"[A]"_qs << u"*[A]*"_qs << true;
    QTest::newRow("item [B] does not find [A]") << u"[A]"_qs << u"*[B]*"_qs << false;
    QTest::newRow("item a*b") << u"aXXb"_qs << u"*a*b*"_qs << true;
    QTest::newRow("item a?b") << u"a1b"_qs << u"*a?b*"_qs << true;
    QTest::newRow("item 3#") << u"3号"_qs << u"3#*"_qs << false;
    // The star in the pattern matches the star in the text as a run of one.
    QTest::newRow("cut name with star") << u"型号A*B加长版"_qs << u"型号A*B*"_qs << true;
}

void TstPattern::like()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(bool, match);
    QCOMPARE(LikeMatch(text, pattern), match);
}

QTEST_MAIN(TstPattern)
#include "tst_pattern.moc"
