// The pinyin index of an item list of 5,000 names: building it (once the
// transliterator exists, with every character read for the first time, and
// again with the characters known) and one lookup of typed text.
// Goals: index <= 100 ms, one lookup <= 2 ms.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <cstdio>

#include "core/Pinyin.h"
#include "support/Bench.h"

namespace {

// Characters of shop items and accounts, and a run of the unified block for
// names made of less common characters.
const QString Common = QStringLiteral(
    "螺丝钉母栓垫片不锈钢六角进口胶水银行存款应付会计费长度尺绿漆铜铁铝管线阀门开关插座灯泡电池纸箱"
    "胶带刀剪锤钳扳手油漆刷子水泥沙石砖瓦木板玻璃塑料布料棉麻丝绸皮革鞋帽衣裤袜手套口罩毛巾肥皂牙膏"
    "大米面粉食用油盐糖茶叶咖啡奶粉饼干方便面饮料啤酒白酒红酒香烟打火机电线电缆网线路由器交换机硬盘"
    "内存显示器键盘鼠标打印机墨盒硒鼓复印纸笔记本文件夹订书机计算器重庆北京上海广州深圳杭州南京武汉"
    "客户供应商张王李赵刘陈杨黄周吴徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜");

QString RandomName(QRandomGenerator &g)
{
    QString s;
    const int len = 2 + int(g.bounded(7));
    for (int i = 0; i < len; ++i) {
        const quint32 pick = g.bounded(10);
        if (pick < 7)
            s += Common.at(qsizetype(g.bounded(quint32(Common.size()))));
        else if (pick < 9)
            s += QChar(char16_t(0x4E00 + g.bounded(0x5000u)));
        else {
            s += QChar(char16_t(u'A' + g.bounded(26u)));
            s += QChar(char16_t(u'0' + g.bounded(10u)));
        }
    }
    return s;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QRandomGenerator g(18);
    QStringList names;
    for (int i = 0; i < 5000; ++i)
        names.append(RandomName(g));

    QElapsedTimer t;
    t.start();
    PinyinReader reader;
    const double createMs = double(t.nsecsElapsed()) / 1e6;

    PinyinIndex index;
    t.restart();
    index.build(names, reader);
    const double coldMs = double(t.nsecsElapsed()) / 1e6;

    QList<double> warm;
    for (int i = 0; i < 10; ++i) {
        PinyinIndex again;
        t.restart();
        again.build(names, reader);
        warm.append(double(t.nsecsElapsed()) / 1e6);
    }

    t.restart();
    QStringList sorted = names;
    SortItemNames(sorted);
    const double sortMs = double(t.nsecsElapsed()) / 1e6;

    const QStringList typed{u"l"_qs,  u"ls"_qs,     u"lsm"_qs, u"bxg"_qs,    u"yhck"_qs, u"zhang"_qs,
                            u"m8"_qs, u"kuaiji"_qs, u"螺"_qs,  u"不锈钢"_qs, u"qz"_qs,   u"zzzzzz"_qs};
    QList<double> lookups;
    int found = 0;
    for (int round = 0; round < 20; ++round) {
        for (const QString &q : typed) {
            t.restart();
            found += int(index.match(q, 30).size());
            lookups.append(double(t.nsecsElapsed()) / 1e6);
        }
    }

    std::printf("pinyin index of 5,000 item names\n");
    std::printf("%-44s %9.2f ms\n", "create the transliterator", createMs);
    std::printf("%-44s %9.2f ms   goal <= 100 ms\n", "build, every character read first time", coldMs);
    std::printf("%-44s %9.2f ms\n", "build, characters known (median)", Bench::Median(warm));
    std::printf("%-44s %9.2f ms\n", "sort the names in pinyin order", sortMs);
    std::printf("%-44s %9.3f ms   goal <= 2 ms\n", "one lookup (median)", Bench::Median(lookups));
    std::printf("%-44s %9.3f ms\n", "one lookup (95th percentile)", Bench::Quantile(lookups, 0.95));
    std::printf("%-44s %9.3f ms\n", "one lookup (slowest)", Bench::Quantile(lookups, 1.0));
    std::printf("%-44s %9d\n", "matches found (all lookups)", found);
    return 0;
}
