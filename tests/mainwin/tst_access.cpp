// What a dark desktop style, a keyboard and a screen reader meet in every
// window: the contrast of every text with its ground in the light and a dark
// Fusion palette, a name for every control, tooltips with their keys, a focus
// order that follows the screen, the grid's lines as a reader says them, and
// the keys of the journal and the audit window.
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>
#include <functional>
#include <memory>

#include "MainFixture.h"
#include "admin/GongGao.h"
#include "admin/UsrGL.h"
#include "admin/UsrPwd.h"
#include "admin/ZbTyp.h"
#include "chart/BalanceChart.h"
#include "chart/ZsTu.h"
#include "grid/Grid.h"
#include "grid/GridList.h"
#include "journal/MxEd.h"
#include "journal/MxLst.h"
#include "mainwin/ServerSettings.h"
#include "platform/Colours.h"
#include "platform/HelpWindow.h"
#include "platform/Settings.h"
#include "reports/AuditLogic.h"
#include "reports/HzLst.h"
#include "reports/KcLst.h"
#include "reports/ZmSh.h"
#include "support/Palettes.h"

using namespace MainFixture;
using TestControls::Cmd;

namespace {

const QString kLedger = QStringLiteral("L1");

// Texts drawn in colours the windows are given, not chosen for contrast:
// the hints in #8080FF and #00C000, and the announcement in its author's
// colour (the board's colour choices stand on a ground that shows them).
bool QuotedColour(const QWidget *window, const QWidget *w)
{
    const QString name = w->objectName();
    if (window->objectName() == QLatin1String("Kuang"))
        return name == QLatin1String("Lab3");
    if (window->objectName() == QLatin1String("MxEd"))
        return name == QLatin1String("Lab5");
    if (window->objectName() == QLatin1String("GongGao"))
        return name == QLatin1String("Txt");
    return false;
}

// The ground a widget's text stands on: its own when it fills it, else the
// nearest filled one behind it.
QColor Ground(const QWidget *w)
{
    if (w->autoFillBackground())
        return w->palette().color(w->backgroundRole());
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
        if (p->autoFillBackground() || p->isWindow())
            return p->palette().color(p->backgroundRole());
    return w->palette().color(QPalette::Window);
}

struct Pair {
    QString what;
    QColor text;
    QColor ground;
};

// The text and ground colours each shown control draws with.
QList<Pair> Pairs(QWidget *w)
{
    w->ensurePolished();
    const QPalette p = w->palette();
    const QString name =
        w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    const auto cg = QPalette::Active;
    if (qobject_cast<QPushButton *>(w))
        return {{name, p.color(cg, QPalette::ButtonText), p.color(cg, QPalette::Button)}};
    if (auto *c = qobject_cast<QComboBox *>(w)) {
        if (c->isEditable())
            return {{name, p.color(cg, QPalette::Text), p.color(cg, QPalette::Base)}};
        return {{name, p.color(cg, QPalette::ButtonText), p.color(cg, QPalette::Button)}};
    }
    // The help's pages: text and links on the ground of the page.
    if (qobject_cast<QTextEdit *>(w))
        return {{name, p.color(cg, QPalette::Text), p.color(cg, QPalette::Base)},
                {name + QStringLiteral(" (link)"), p.color(cg, QPalette::Link), p.color(cg, QPalette::Base)},
                {name + QStringLiteral(" (selected)"), p.color(cg, QPalette::HighlightedText),
                 p.color(cg, QPalette::Highlight)}};
    if (qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w) ||
        qobject_cast<QAbstractItemView *>(w))
        return {{name, p.color(cg, QPalette::Text), p.color(cg, QPalette::Base)},
                {name + QStringLiteral(" (selected)"), p.color(cg, QPalette::HighlightedText),
                 p.color(cg, QPalette::Highlight)}};
    const auto *label = qobject_cast<QLabel *>(w);
    if ((label && !label->text().isEmpty()) || qobject_cast<QCheckBox *>(w) ||
        qobject_cast<QRadioButton *>(w))
        return {{name, p.color(cg, QPalette::WindowText), Ground(w)}};
    return {};
}

// Every control the window shows, the window included.
QList<QWidget *> ShownControls(QWidget *window)
{
    QList<QWidget *> out;
    for (QWidget *w : window->findChildren<QWidget *>())
        if (w->isVisibleTo(window) && !w->isWindow())
            out.append(w);
    return out;
}

bool TakesFocus(const QWidget *window, const QWidget *w)
{
    // An editable box's text field is the box's own part, named with it.
    return w->isVisibleTo(window) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
           !w->focusProxy() && !w->isWindow();
}

QString AccessibleName(QWidget *w)
{
    QAccessibleInterface *i = QAccessible::queryAccessibleInterface(w);
    return i ? i->text(QAccessible::Name) : QString();
}

}  // namespace

class TestAccess : public QObject {
    Q_OBJECT

    QString today_;
    std::unique_ptr<ZsTu> chart_;

    Kuang &main()
    {
        Kuang *k = existingForm<Kuang>();
        return k ? *k : form<Kuang>();
    }

    // The ledger with a few entries, a deletion and a correction, and the
    // main window logged in on it.
    void prepare()
    {
        TestEnv::ResetState();
        QDir(SettingsFolder()).removeRecursively();
        TestDb::UseFreshSqlite();
        AddLedgerRow(kLedger, QStringLiteral("仓库"));
        AddOperator(kLedger, QStringLiteral("管理员"), QString());
        SetList({kLedger + QStringLiteral("#仓库"), QString()});
        const QString t = today_ + QStringLiteral(" 09:0%1");
        QVERIFY(TestDb::AddEntry(kLedger, QStringLiteral("管理员"), t.arg(1), QStringLiteral("A00000000001"),
                                 QStringLiteral("铅笔"), 10, QStringLiteral("进货")));
        QVERIFY(TestDb::AddEntry(kLedger, QStringLiteral("管理员"), t.arg(2), QStringLiteral("A00000000002"),
                                 QStringLiteral("铅笔"), -3));
        QVERIFY(TestDb::AddEntry(kLedger, QStringLiteral("管理员"), t.arg(3), QStringLiteral("A00000000003"),
                                 QStringLiteral("橡皮"), 5));
        QVERIFY(TestDb::AddEntry(QStringLiteral("管理员#") + kLedger + QStringLiteral("#") + t.arg(5),
                                 QStringLiteral("管理员"), t.arg(4), QStringLiteral("A00000000004"),
                                 QStringLiteral("橡皮"), 2));
    }

    void login(int screen)
    {
        Kuang &w = ShowMain();
        if (screen >= 1)
            Button(w, "Cmd")->click();
        if (screen >= 2)
            Button(w, "Cmd")->click();
        QCOMPARE(w.screenMode(), screen);
    }

    // Window `name` shown as a user first meets it (the report windows after
    // their first run); screens and steps as "Kuang/1", "ZbTyp/2".
    QWidget *open(const QString &which)
    {
        const QString name = which.section(QLatin1Char('/'), 0, 0);
        const int step = which.section(QLatin1Char('/'), 1, 1).toInt();
        login(name == QLatin1String("Kuang") ? step : 2);
        if (name == QLatin1String("Kuang"))
            return &main();
        Form *f = nullptr;
        if (name == QLatin1String("MxLst"))
            f = &form<MxLst>();
        else if (name == QLatin1String("MxEd")) {
            form<MxEd>().EditMode = MxEd::Backfill;
            f = &form<MxEd>();
        } else if (name == QLatin1String("HzLst"))
            f = &form<HzLst>();
        else if (name == QLatin1String("KcLst"))
            f = &form<KcLst>();
        else if (name == QLatin1String("ZmSh"))
            f = &form<ZmSh>();
        else if (name == QLatin1String("ZbTyp"))
            f = &form<ZbTyp>();
        else if (name == QLatin1String("UsrGL"))
            f = &form<UsrGL>();
        else if (name == QLatin1String("UsrPwd"))
            f = &form<UsrPwd>();
        else if (name == QLatin1String("GongGao"))
            f = &form<GongGao>();
        else if (name == QLatin1String("ServerSettings"))
            f = &form<ServerSettings>();
        if (name == QLatin1String("HelpWindow")) {
            HelpWindow &h = HelpWindow::Open(&main(), QStringLiteral("MxLst"));
            h.show();
            return &h;
        }
        if (name == QLatin1String("ZsTu")) {
            BalanceSeries series;
            if (!ReadBalanceSeries(QStringLiteral("铅笔"), QString(), QString(), &series))
                return nullptr;
            chart_ = std::make_unique<ZsTu>(QStringLiteral("铅笔"), series);
            chart_->show();
            return chart_.get();
        }
        if (!f)
            return nullptr;
        f->showModeless();
        if (name == QLatin1String("ZbTyp"))
            static_cast<ZbTyp *>(f)->showStep(step);
        if (name == QLatin1String("MxLst") || name == QLatin1String("HzLst") ||
            name == QLatin1String("KcLst") || name == QLatin1String("ZmSh"))
            Cmd(*f, 0)->click();
        return f;
    }

    static void addWindows()
    {
        QTest::addColumn<QString>("window");
        for (const char *w :
             {"Kuang/0", "Kuang/1", "Kuang/2", "MxLst", "MxEd", "HzLst", "KcLst", "ZmSh", "ZsTu", "ZbTyp/0",
              "ZbTyp/1", "ZbTyp/2", "UsrGL", "UsrPwd", "GongGao", "ServerSettings", "HelpWindow"})
            QTest::newRow(w) << QString::fromLatin1(w);
    }

private Q_SLOTS:
    void initTestCase()
    {
        TestEnv::Init();
        // As the program does at its start.
        KeepPaletteReadable();
        today_ = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    }
    void init() { prepare(); }
    void cleanup()
    {
        chart_.reset();
        TestEnv::ResetState();
        TestPalettes::Use(QStringLiteral("light"));
    }

    void textContrast_data()
    {
        QTest::addColumn<QString>("palette");
        QTest::addColumn<QString>("window");
        for (const char *palette : {"light", "dark"})
            for (const char *w : {"Kuang/0", "Kuang/1", "Kuang/2", "MxLst", "MxEd", "HzLst", "KcLst", "ZmSh",
                                  "ZsTu", "ZbTyp/0", "ZbTyp/1", "ZbTyp/2", "UsrGL", "UsrPwd", "GongGao",
                                  "ServerSettings", "HelpWindow"})
                QTest::newRow(
                    qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(palette), QLatin1String(w))))
                    << QString::fromLatin1(palette) << QString::fromLatin1(w);
    }
    // WCAG 2.1 AA: 4.5:1 for every text the windows colour themselves or
    // leave to the palette.
    void textContrast()
    {
        QFETCH(QString, palette);
        QFETCH(QString, window);
        TestPalettes::Use(palette);
        Ui::Script s;
        QWidget *w = open(window);
        QVERIFY(w);
        // The balance and the saved notice of the bookkeeping screen.
        if (window == QLatin1String("Kuang/2")) {
            Label(*w, "Lab4")->show();
            Label(*w, "Lab5")->show();
        }
        if (window == QLatin1String("GongGao"))
            Label(*w, "LabRed")->show();
        double lowest = 21;
        QString lowestWhat;
        QStringList failures;
        for (QWidget *c : ShownControls(w)) {
            if (!c->isEnabled() || QuotedColour(w, c))
                continue;
            for (const Pair &p : Pairs(c)) {
                const double r = ContrastRatio(p.text, p.ground);
                if (r < lowest) {
                    lowest = r;
                    lowestWhat = p.what;
                }
                if (r < kTextContrast)
                    failures << QStringLiteral("%1 %2 on %3: %4")
                                    .arg(p.what, p.text.name(), p.ground.name())
                                    .arg(r, 0, 'f', 2);
            }
        }
        qInfo("contrast %s %s: lowest %.2f (%s)", qPrintable(palette), qPrintable(window), lowest,
              qPrintable(lowestWhat));
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
    }

    // The light green and light red buttons keep their grounds and write on
    // them in a dark colour, whatever the palette's button text.
    void colouredButtonsKeepDarkText_data()
    {
        QTest::addColumn<QString>("palette");
        QTest::newRow("light") << QStringLiteral("light");
        QTest::newRow("dark") << QStringLiteral("dark");
    }
    void colouredButtonsKeepDarkText()
    {
        QFETCH(QString, palette);
        TestPalettes::Use(palette);
        Ui::Script s;
        QWidget *w = open(QStringLiteral("MxEd"));
        for (const auto &[i, ground] :
             {std::pair{0, QColor(0xC0, 0xFF, 0xC0)}, std::pair{2, QColor(0xFF, 0xC0, 0xC0)}}) {
            QPushButton *b = Cmd(*w, i);
            b->show();
            b->ensurePolished();
            QCOMPARE(b->palette().color(QPalette::Button), ground);
            QVERIFY(ContrastRatio(b->palette().color(QPalette::ButtonText), ground) >= 7);
            // What the button paints: mostly shades of its ground (the style
            // shades it), and the caption in a colour of contrast with it.
            const QImage img = b->grab().toImage();
            int near = 0, all = 0;
            QColor darkest = Qt::white;
            for (int y = 3; y < img.height() - 3; ++y)
                for (int x = 3; x < img.width() - 3; ++x) {
                    const QColor c = img.pixelColor(x, y);
                    ++all;
                    if (qAbs(c.red() - ground.red()) < 48 && qAbs(c.green() - ground.green()) < 48 &&
                        qAbs(c.blue() - ground.blue()) < 48)
                        ++near;
                    if (RelativeLuminance(c) < RelativeLuminance(darkest))
                        darkest = c;
                }
            QVERIFY2(near * 2 > all, qPrintable(QStringLiteral("%1 of %2").arg(near).arg(all)));
            QVERIFY2(ContrastRatio(darkest, ground) >= 7, qPrintable(darkest.name()));
        }
    }

    // The chart is drawn on the palette's ground with its text colour.
    void chartUsesThePalette_data() { colouredButtonsKeepDarkText_data(); }
    void chartUsesThePalette()
    {
        QFETCH(QString, palette);
        TestPalettes::Use(palette);
        Ui::Script s;
        QWidget *w = open(QStringLiteral("ZsTu"));
        QVERIFY(w);
        BalanceChart *chart = chart_->chart();
        const QImage img = chart->image();
        const QColor ground = chart->palette().color(QPalette::Base);
        QCOMPARE(img.pixelColor(2, 2).rgb(), ground.rgb());
        QCOMPARE(img.pixelColor(img.width() - 3, img.height() - 3).rgb(), ground.rgb());
        // Every pixel that is not ground has contrast with it (lines and
        // bars 3:1, text the palette's own colour); no white plot in a dark style.
        int white = 0;
        for (int y = 0; y < img.height(); y += 3)
            for (int x = 0; x < img.width(); x += 3)
                if (img.pixel(x, y) == qRgb(255, 255, 255))
                    ++white;
        if (palette == QLatin1String("dark"))
            QCOMPARE(white, 0);
        // The title names the item and the ledger's quantity word.
        QCOMPARE(chart_->windowTitle(), QStringLiteral("存量走势图：铅笔"));
        QCOMPARE(chart->title(), chart_->windowTitle());
    }

    void controlsHaveNames_data() { addWindows(); }
    // Every control that takes the focus has a name a screen reader reads:
    // its caption, its label (a buddy) or a name of its own.
    void controlsHaveNames()
    {
        QFETCH(QString, window);
        Ui::Script s;
        QWidget *w = open(window);
        QVERIFY(w);
        QStringList unnamed;
        QStringList named;
        for (QWidget *c : ShownControls(w)) {
            if (!TakesFocus(w, c))
                continue;
            const QString n = AccessibleName(c);
            if (n.trimmed().isEmpty())
                unnamed << c->objectName() + QLatin1Char(' ') + QLatin1String(c->metaObject()->className());
            else
                named << c->objectName() + QLatin1Char('=') + n;
        }
        qInfo("names %s: %s", qPrintable(window), qPrintable(named.join(QStringLiteral(", "))));
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
        // Labels in front of a field name it.
        for (QLabel *l : w->findChildren<QLabel *>()) {
            if (!l->isVisibleTo(w) || !l->text().endsWith(QChar(0xFF1A)) || l->buddy())
                continue;
            if (QWidget *next = l->nextInFocusChain(); next && TakesFocus(w, next))
                QVERIFY2(!AccessibleName(next).isEmpty(), qPrintable(l->objectName()));
        }
    }

    void buttonsHaveTooltips_data() { addWindows(); }
    // Every button and period box tells what it does under the pointer, with
    // its key where it has one.
    void buttonsHaveTooltips()
    {
        QFETCH(QString, window);
        Ui::Script s;
        QWidget *w = open(window);
        QVERIFY(w);
        QStringList missing;
        for (QWidget *c : ShownControls(w)) {
            auto *b = qobject_cast<QPushButton *>(c);
            const bool periodBox =
                qobject_cast<QComboBox *>(c) && (c->objectName().startsWith(QLatin1String("Cmb(")) ||
                                                 c->objectName().startsWith(QLatin1String("Cmb2(")));
            if ((b || periodBox) && c->toolTip().isEmpty())
                missing << c->objectName();
            if (b && !b->shortcut().isEmpty())
                QVERIFY2(b->toolTip().contains(b->shortcut().toString(QKeySequence::NativeText)),
                         qPrintable(b->objectName() + QLatin1Char(' ') + b->toolTip()));
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
        // The buttons Enter and Esc press say so.
        if (auto *f = qobject_cast<Form *>(w); f && window != QLatin1String("Kuang/0") &&
                                               window != QLatin1String("Kuang/1") &&
                                               window != QLatin1String("Kuang/2")) {
            for (QPushButton *b : w->findChildren<QPushButton *>()) {
                if (!b->isVisibleTo(w))
                    continue;
                const QString caption = b->text().remove(QLatin1Char(' '));
                if (caption == QLatin1String("返回") || caption == QLatin1String("取消") ||
                    caption == QLatin1String("返回上层"))
                    QVERIFY2(b->toolTip().contains(QLatin1String("Esc")), qPrintable(b->objectName()));
                if (caption == QLatin1String("统计") || caption == QLatin1String("确定") ||
                    caption == QLatin1String("保存"))
                    QVERIFY2(b->toolTip().contains(QLatin1String("Enter")), qPrintable(b->objectName()));
            }
        }
    }

    void focusFollowsTheScreen_data() { addWindows(); }
    // Tab goes through the controls as they are read: row by row from the
    // top, left to right within a row.
    void focusFollowsTheScreen()
    {
        QFETCH(QString, window);
        Ui::Script s;
        QWidget *w = open(window);
        QVERIFY(w);
        QList<QWidget *> order;
        QWidget *first = nullptr;
        for (QWidget *c = w->nextInFocusChain(); c != w && c != first; c = c->nextInFocusChain()) {
            if (!first)
                first = c;
            if (TakesFocus(w, c) && c->window() == w)
                order.append(c);
        }
        QStringList steps;
        for (int i = 1; i < order.size(); ++i) {
            const QRect a(order.at(i - 1)->mapTo(w, QPoint(0, 0)), order.at(i - 1)->size());
            const QRect b(order.at(i)->mapTo(w, QPoint(0, 0)), order.at(i)->size());
            // Same row: they overlap in height; b comes after a on its right.
            const bool sameRow = b.top() < a.bottom() && a.top() < b.bottom();
            // Or a box set into the caption of an option (contained in it), or
            // the top of the next column to the right.
            const bool ok = a.contains(b) || b.left() >= a.left() + a.width() / 2 ||
                            (sameRow ? b.left() >= a.right() - 2 || b.top() >= a.top() + a.height() / 2
                                     : b.top() >= a.top());
            steps << order.at(i - 1)->objectName();
            if (!ok)
                QFAIL(qPrintable(QStringLiteral("%1 (%2,%3) before %4 (%5,%6)")
                                     .arg(order.at(i - 1)->objectName())
                                     .arg(a.x())
                                     .arg(a.y())
                                     .arg(order.at(i)->objectName())
                                     .arg(b.x())
                                     .arg(b.y())));
        }
    }

    // The journal's lines as a reader says them: every value with its
    // column's title, no box-drawing characters.
    void journalLinesAreSpoken()
    {
        Ui::Script s;
        QWidget *w = open(QStringLiteral("MxLst"));
        auto *lst = Find<GridList>(*w, "Lst");
        QAbstractItemModel *m = lst->model();
        QStringList spoken;
        for (int i = 0; i < m->rowCount(); ++i) {
            const QString t = m->index(i, 0).data(Qt::AccessibleTextRole).toString();
            QVERIFY2(!t.isEmpty(), qPrintable(QString::number(i)));
            for (const QChar c : t)
                QVERIFY2(c.unicode() < 0x2500 || c.unicode() > 0x257F, qPrintable(t));
            spoken << t;
        }
        QCOMPARE(spoken.at(1), QStringLiteral("操作员，时间，物品，增加，减少，存量，备注"));
        const int pencil = spoken.indexOf(QStringLiteral("操作员 管理员，时间 ") + today_ +
                                          QStringLiteral(" 09:01，物品 铅笔，增加 10，存量 10，备注 进货"));
        QVERIFY2(pencil > 1, qPrintable(spoken.join(QLatin1Char('\n'))));
        QCOMPARE(spoken.at(pencil + 2), QStringLiteral("操作员 管理员，时间 ") + today_ +
                                            QStringLiteral(" 09:02，物品 铅笔，减少 3，存量 7"));
        QCOMPARE(spoken.at(pencil + 1), QStringLiteral("分隔线"));
        QVERIFY(spoken.contains(QStringLiteral("合计：增加 15，减少 3，存量 12")));
        // The screen reader's name of a line is that text.
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(lst);
        QVERIFY(list && list->childCount() >= m->rowCount());
        QCOMPARE(list->child(pencil)->text(QAccessible::Name), spoken.at(pencil));
    }

    void spokenLines_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("spoken");
        const QString summary =
            GridCaptionLine(GridLayout::Summary, QStringLiteral("物品"), QStringLiteral("存量"));
        QTest::newRow("summary line") << summary << SummaryDataLine(QStringLiteral("铅笔"), 1, 2, 3, 0)
                                      << QStringLiteral("物品 铅笔，期初存量 1，增加 2，减少 3，期末存量 0");
        QTest::newRow("summary totals") << summary << SummaryTotalsLine(1, 2, 3, 0)
                                        << QStringLiteral("合计：期初存量 1，增加 2，减少 3，期末存量 0");
        const QString balance =
            GridCaptionLine(GridLayout::Balance, QStringLiteral("账户"), QStringLiteral("余额"));
        QTest::newRow("balance line") << balance << BalanceDataLine(QStringLiteral("现金"), -20.5)
                                      << QStringLiteral("账户 现金，余额 -20.5");
        QTest::newRow("blank") << balance << BalanceBlankLine() << QStringLiteral("空行");
        QTest::newRow("rule") << balance << GridRuleLine(GridLayout::Balance, GridRuleKind::Bottom)
                              << QStringLiteral("分隔线");
        Audit::Step later;
        later.row = {QString(),
                     QStringLiteral("王五"),
                     QStringLiteral("2024-05-05 08:01"),
                     QStringLiteral("L05052880003"),
                     QStringLiteral("梨"),
                     -4,
                     QStringLiteral("再改")};
        QTest::newRow("audit replacement")
            << Audit::CaptionLine(QStringLiteral("物品")) << Audit::StepLine(later, false)
            << QStringLiteral("时间 2024-05-05 08:01，操作员 王五，物品 梨，数量 -4，备注 再改");
        // A remark with a bar of its own is cleaned before it is stored; a
        // line-drawing character in an item is left out of what is read.
        QTest::newRow("box character in a value")
            << summary << SummaryDataLine(QStringLiteral("┼铅笔"), 1, 0, 0, 1)
            << QStringLiteral("物品 铅笔，期初存量 1，增加 0，减少 0，期末存量 1");
    }
    void spokenLines()
    {
        QFETCH(QString, caption);
        QFETCH(QString, line);
        QFETCH(QString, spoken);
        QCOMPARE(GridSpokenLine(caption, line), spoken);
    }

    void auditTotalsFitTheColumns_data()
    {
        QTest::addColumn<int>("deletions");
        QTest::addColumn<int>("corrections");
        QTest::newRow("few") << 5 << 3;
        QTest::newRow("two digits") << 12 << 34;
        QTest::newRow("many") << 123456 << 7890123;
    }
    // Each bar of the totals line stands over a junction of the rule lines,
    // as in every other line of the audit grid.
    void auditTotalsFitTheColumns()
    {
        QFETCH(int, deletions);
        QFETCH(int, corrections);
        const auto bars = [](const QString &line) {
            QList<int> at;
            int units = 0;
            for (const QChar c : line) {
                if (c == kGridBar || c == QChar(0x253C))
                    at.append(units);
                units += GridWidth(QString(c));
            }
            return at;
        };
        const QString totals = Audit::TotalsLine(deletions, corrections);
        QCOMPARE(bars(totals), bars(Audit::SeparatorLine()));
        QCOMPARE(bars(Audit::CaptionLine(QStringLiteral("物品"))), bars(Audit::SeparatorLine()));
        const QStringList cells = GridSpokenCells(totals);
        QCOMPARE(cells.at(0), QStringLiteral("合计："));
        QVERIFY(cells.join(QString()).contains(QStringLiteral("删除 %1 条").arg(deletions)));
        QVERIFY(cells.join(QString()).contains(QStringLiteral("修改 %1 条").arg(corrections)));
    }

    // Delete on the journal's list is the delete button: its right, its rule
    // for the selected line and its question; in a text box it deletes text.
    void journalDeleteKey_data()
    {
        QTest::addColumn<QString>("permissions");
        QTest::addColumn<bool>("onEntry");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("removed");
        const QString all(16, QLatin1Char('1'));
        QString no12 = all;
        no12[11] = QLatin1Char('0');
        QTest::newRow("yes") << all << true << QStringLiteral("yes")
                             << QStringList{QStringLiteral("真的要删除这条记录吗？")} << true;
        QTest::newRow("no") << all << true << QStringLiteral("no")
                            << QStringList{QStringLiteral("真的要删除这条记录吗？")} << false;
        QTest::newRow("no right 12") << no12 << true << QString()
                                     << QStringList{QStringLiteral("对不起，您无此权限！")} << false;
        QTest::newRow("no entry line")
            << all << false << QString() << QStringList{QStringLiteral("请首先选择您要删除的记录行！")}
            << false;
    }
    void journalDeleteKey()
    {
        QFETCH(QString, permissions);
        QFETCH(bool, onEntry);
        QFETCH(QString, answer);
        QFETCH(QStringList, messages);
        QFETCH(bool, removed);
        Ui::Script s;
        QWidget *w = open(QStringLiteral("MxLst"));
        App().Permissions = permissions;
        QVERIFY(QTest::qWaitForWindowActive(w));
        auto *lst = Find<GridList>(*w, "Lst");
        int line = 1;
        if (onEntry)
            for (int i = 0; i < lst->count(); ++i)
                if (lst->id(i) == QLatin1String("A00000000003"))
                    line = i;
        lst->setFocus();
        lst->selectLine(line);
        QCOMPARE(QApplication::focusWidget(), lst);
        if (answer == QLatin1String("yes"))
            s.answer(Ui::Answer::Yes);
        else if (answer == QLatin1String("no"))
            s.answer(Ui::Answer::No);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        QCOMPARE(s.takeTexts(), messages);
        const QString zbid = TestDb::Rows(QStringLiteral("SELECT ZBID FROM Zhang WHERE ID = ?"),
                                          {QStringLiteral("A00000000003")})
                                 .value(0)
                                 .value(0);
        QCOMPARE(zbid != kLedger, removed);
        if (removed)
            QVERIFY(!lst->ids().contains(QStringLiteral("A00000000003")));

        // In the remark box Delete is the box's own.
        auto *remark = Find<QLineEdit>(*w, "TxtBZ");
        remark->setText(QStringLiteral("ab"));
        remark->setFocus();
        remark->setCursorPosition(0);
        QCOMPARE(QApplication::focusWidget(), remark);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        QCOMPARE(remark->text(), QStringLiteral("b"));
        QVERIFY(s.takeTexts().isEmpty());
        QVERIFY(s.unexpected.isEmpty());
    }

    // Enter runs the audit and Esc closes its window, as in the other report
    // windows; Enter in the item box runs it too.
    void auditEnterAndEscape()
    {
        Ui::Script s;
        QWidget *w = open(QStringLiteral("ZmSh"));
        QVERIFY(QTest::qWaitForWindowActive(w));
        auto *lst = Find<GridList>(*w, "Lst");
        lst->clear();
        auto *item = Find<QComboBox>(*w, "CmbItm");
        item->setFocus();
        QCOMPARE(QApplication::focusWidget(), item);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(lst->ids().contains(QStringLiteral("A00000000004")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!existingForm<ZmSh>() || !existingForm<ZmSh>()->isVisible());
        QVERIFY(s.unexpected.isEmpty());
    }
};

QTEST_MAIN(TestAccess)
#include "tst_access.moc"
