/*
 * Checks the pinyin reading of names, the search built on it and the sorting of item names.
 * Spelling tests ask for initials and full pinyin, with several results when a character has more
 * than one reading. Match tests build a PinyinIndex from a list and then search it, so both the
 * hits and their ranking count. The order test sorts a mixed list in place.
 */
#include <QTest>

#include "core/Pinyin.h"

class TstPinyin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void spelling_data();
    void spelling();
    void match_data();
    void match();
    void order();
};

// Every spelling of the name, as "initials/full", joined by blanks.
static QString Spellings(const QString &name)
{
    QStringList out;
    // The parts are joined as UTF-8 bytes and decoded once, so letters outside Latin, such as the
    // Greek row's, survive.
    for (const PinyinReader::Spelling &s : PinyinReading().spell(name))
        out.append(QString::fromStdString(s.initials + '/' + s.full));
    return out.join(QLatin1Char(' '));
}

void TstPinyin::spelling_data()
{
    QTest::addColumn<QString>("name");
    // Spellings that must be among the name's spellings.
    QTest::addColumn<QStringList>("expected");
    // The full number of spellings, which can be larger than the expected list.
    QTest::addColumn<int>("count");
    // An empty name still has one spelling, with both parts empty, rather than none.
    QTest::newRow("empty") << QString() << QStringList{u"/"_qs} << 1;
    QTest::newRow("one Han") << u"螺"_qs << QStringList{u"l/luo"_qs} << 1;
    QTest::newRow("one Latin") << u"M"_qs << QStringList{u"m/m"_qs} << 1;
    QTest::newRow("Latin and digits") << u"螺丝M8"_qs << QStringList{u"lsm8/luosim8"_qs} << 1;
    QTest::newRow("blank and hyphen left out") << u"螺丝 M8-a"_qs << QStringList{u"lsm8a/luosim8a"_qs} << 1;
    QTest::newRow("full-width Latin and digits") << u"螺丝Ｍ８"_qs << QStringList{u"lsm8/luosim8"_qs} << 1;
    QTest::newRow("bank: hang") << u"银行"_qs << QStringList{u"yh/yinhang"_qs, u"yx/yinxing"_qs} << 2;
    QTest::newRow("accounting: kuai") << u"会计"_qs << QStringList{u"kj/kuaiji"_qs, u"hj/huiji"_qs} << 2;
    // Two readings of each character give 2 x 2 = 4 spellings. Equal initials don't merge them:
    // "cd" stands with both changdu and changduo. The fourth isn't listed, only counted.
    QTest::newRow("length: chang") << u"长度"_qs
                                   << QStringList{u"cd/changdu"_qs, u"zd/zhangdu"_qs, u"cd/changduo"_qs} << 4;
    QTest::newRow("u umlaut as v and u") << u"绿"_qs << QStringList{u"l/lv"_qs, u"l/lu"_qs} << 2;
    QTest::newRow("not Han, not Latin") << u"αβ"_qs << QStringList{u"αβ/αβ"_qs} << 1;
    QTest::newRow("punctuation only") << u"（）"_qs << QStringList{u"/"_qs} << 1;
    // 行, 长, 重, 调, 乐 and 还 have two readings each: the first four combine
    // into 16 spellings, the last two keep their first reading.
    QTest::newRow("capped at 16") << u"行长重调乐还"_qs
                                  << QStringList{u"xzzdlh/xingzhangzhongdiaolehai"_qs,
                                                 u"hcctlh/hangchangchongtiaolehai"_qs}
                                  << 16;
}

void TstPinyin::spelling()
{
    QFETCH(QString, name);
    QFETCH(QStringList, expected);
    QFETCH(int, count);
    const QString all = Spellings(name);
    // Splitting compares whole spellings. A plain substring search would find "cd/changdu" inside
    // "cd/changduo" and pass by mistake.
    for (const QString &e : expected)
        QVERIFY2(all.split(QLatin1Char(' ')).contains(e), qPrintable(all));
    QCOMPARE(int(PinyinReading().spell(name).size()), count);
}

void TstPinyin::match_data()
{
    // The order of this list matters: hits of equal rank are expected in list order.
    const QStringList items{u"不锈钢六角螺栓"_qs, u"螺丝M8"_qs, u"进口胶水"_qs, u"银行存款"_qs,
                            u"应付会计费"_qs,     u"螺母"_qs,   u"ABC配件"_qs,  u"Ｍ８垫片"_qs,
                            u"长度尺"_qs,         u"绿漆"_qs};
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("initials prefix") << items << u"lsm8"_qs << QStringList{u"螺丝M8"_qs};
    QTest::newRow("initials of a long name") << items << u"bxg"_qs << QStringList{u"不锈钢六角螺栓"_qs};
    QTest::newRow("initials rank above full pinyin above contains")
        << items << u"l"_qs << QStringList{u"螺丝M8"_qs, u"螺母"_qs, u"绿漆"_qs, u"不锈钢六角螺栓"_qs};
    QTest::newRow("full pinyin prefix") << items << u"luosi"_qs << QStringList{u"螺丝M8"_qs};
    QTest::newRow("full pinyin inside") << items << u"jiaoshui"_qs << QStringList{u"进口胶水"_qs};
    // The initials are b-x-g-l-j-l-s, so "jls" is found at the end and not at a syllable start of
    // the whole name.
    QTest::newRow("initials inside") << items << u"jls"_qs << QStringList{u"不锈钢六角螺栓"_qs};
    QTest::newRow("polyphonic bank") << items << u"yhck"_qs << QStringList{u"银行存款"_qs};
    QTest::newRow("polyphonic accounting") << items << u"kuaiji"_qs << QStringList{u"应付会计费"_qs};
    QTest::newRow("polyphonic length") << items << u"cdc"_qs << QStringList{u"长度尺"_qs};
    QTest::newRow("letter case ignored") << items << u"LSM8"_qs << QStringList{u"螺丝M8"_qs};
    QTest::newRow("full-width name, half-width typed") << items << u"m8dp"_qs << QStringList{u"Ｍ８垫片"_qs};
    QTest::newRow("full-width typed") << items << u"ｌｓｍ８"_qs << QStringList{u"螺丝M8"_qs};
    // Rank beats list order: "m8" begins the initials "m8dp" but lies inside "lsm8", so the later
    // item comes first.
    QTest::newRow("Latin inside name") << items << u"m8"_qs << QStringList{u"Ｍ８垫片"_qs, u"螺丝M8"_qs};
    QTest::newRow("Chinese substring")
        << items << u"螺"_qs << QStringList{u"不锈钢六角螺栓"_qs, u"螺丝M8"_qs, u"螺母"_qs};
    // One Han character in the typed text turns pinyin off and leaves the plain substring search.
    QTest::newRow("mixed text: substring only") << items << u"C配"_qs << QStringList{u"ABC配件"_qs};
    QTest::newRow("blank in text: no pinyin") << items << u"l s"_qs << QStringList{};
    QTest::newRow("v for u umlaut") << items << u"lvq"_qs << QStringList{u"绿漆"_qs};
    QTest::newRow("nothing") << items << u"zzz"_qs << QStringList{};
    QTest::newRow("empty text finds nothing") << items << QString() << QStringList{};
    // The empty name must not count as a match for everything; the other two tie and keep their
    // order.
    QTest::newRow("empty and one-character names")
        << QStringList{QString(), u"螺"_qs, u"L"_qs} << u"l"_qs << QStringList{u"螺"_qs, u"L"_qs};
}

void TstPinyin::match()
{
    QFETCH(QStringList, items);
    QFETCH(QString, typed);
    QFETCH(QStringList, found);
    PinyinIndex index;
    index.build(items);
    // The index must be built before it is searched, and it can tell which list it was built for.
    QVERIFY(index.isBuiltFor(items));
    QStringList got;
    // Results are positions in the list given to build, so they are valid only for that same list.
    // The limit of 50 exceeds the ten items and cuts nothing off here.
    for (const int i : index.match(typed, 50))
        got.append(items.at(i));
    QCOMPARE(got, found);
    // The limit keeps the best ones.
    if (found.size() > 1)
        QCOMPARE(index.match(typed, 1).size(), 1);
}

// Digits sort before Han names and are compared as characters, not numbers: "10" precedes "2"
// because "1" is less than "2". Han names follow their pinyin, so luomu comes before luosi.
void TstPinyin::order()
{
    QStringList names{u"螺丝M8"_qs, u"不锈钢六角螺栓"_qs, u"进口胶水"_qs, u"阿胶"_qs,
                      u"2号仓"_qs,  u"中国"_qs,           u"螺母"_qs,     u"10号仓"_qs};
    SortItemNames(names);
    const QStringList expected{u"10号仓"_qs,   u"2号仓"_qs, u"阿胶"_qs,   u"不锈钢六角螺栓"_qs,
                               u"进口胶水"_qs, u"螺母"_qs,  u"螺丝M8"_qs, u"中国"_qs};
    QCOMPARE(names, expected);
}

QTEST_GUILESS_MAIN(TstPinyin)
#include "tst_pinyin.moc"
