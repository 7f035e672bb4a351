// The windows on a real X server as a screen reader meets them through the
// accessibility bus (AT-SPI): every control that takes the focus has a name,
// and a journal of a few hundred lines is read line by line with its columns'
// titles. Screenshots of every window in the light and a dark palette.
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "Desktop.h"
#include "admin/GongGao.h"
#include "admin/UsrGL.h"
#include "admin/UsrPwd.h"
#include "chart/ZsTu.h"
#include "core/AppState.h"
#include "journal/MxEd.h"
#include "journal/MxLst.h"
#include "mainwin/Kuang.h"
#include "mainwin/UserSettings.h"
#include "platform/Colours.h"
#include "platform/Form.h"
#include "platform/Settings.h"
#include "platform/Ui.h"
#include "reports/HzLst.h"
#include "reports/KcLst.h"
#include "reports/ZmSh.h"
#include "support/Palettes.h"
#include "support/TestEnv.h"

namespace {

// One id for the ledger row, the user row, the settings entry and the journal entries, so that all
// of them belong to the same ledger.
const QString kLedger = QStringLiteral("L1");
// The walk derives its lower bound for the journal's line count from this number.
constexpr int kEntries = 300;

// Gives null when the window has no such button; open() clicks the result directly, so it asks
// only for windows that have one.
QPushButton *Cmd0(QWidget *w)
{
    return w->findChild<QPushButton *>(ControlName(QStringLiteral("Cmd"), 0));
}

}  // namespace

// Qt Test runs initTestCase() once, then each test slot for every row of its _data slot, and
// cleanupTestCase() last. All rows share one database and one main window; each row gets its
// window from open() and hands it back to close(). A failing check returns from the slot at once,
// so such a row leaves its window open.
class TestAccessDesktop : public QObject {
    Q_OBJECT

    QString today_;
    // Owned here because the chart is built directly and not through form<>(); empty while no
    // chart is open.
    std::unique_ptr<ZsTu> chart_;
    Ui::Script script_;

    Kuang &main() { return form<Kuang>(); }

    // Window `name` shown as a user first meets it; the report windows after
    // their first run.
    QWidget *open(const QString &name)
    {
        // Already on screen since initTestCase(), so nothing is shown again.
        if (name == QLatin1String("Kuang"))
            return &main();
        // A series that can't be read gives null, which the caller's QVERIFY(w) turns into a
        // failed row.
        if (name == QLatin1String("ZsTu")) {
            BalanceSeries series;
            if (!ReadBalanceSeries(QStringLiteral("物品1"), QString(), QString(), &series))
                return nullptr;
            // The assignment also destroys a chart left behind by a row that failed before its
            // close().
            chart_ = std::make_unique<ZsTu>(QStringLiteral("物品1"), series, &main());
            chart_->show();
            return chart_.get();
        }
        Form *f = nullptr;
        if (name == QLatin1String("MxLst"))
            f = &form<MxLst>();
        else if (name == QLatin1String("MxEd"))
            f = &form<MxEd>();
        else if (name == QLatin1String("HzLst"))
            f = &form<HzLst>();
        else if (name == QLatin1String("KcLst"))
            f = &form<KcLst>();
        else if (name == QLatin1String("ZmSh"))
            f = &form<ZmSh>();
        else if (name == QLatin1String("UsrGL"))
            f = &form<UsrGL>();
        else if (name == QLatin1String("UsrPwd"))
            f = &form<UsrPwd>();
        else if (name == QLatin1String("GongGao"))
            f = &form<GongGao>();
        // A name that matches no branch ends here, so a new row in the tables also needs a branch
        // above.
        if (!f)
            return nullptr;
        f->showModeless();
        if (name == QLatin1String("MxLst") || name == QLatin1String("HzLst") ||
            name == QLatin1String("KcLst") || name == QLatin1String("ZmSh"))
            Cmd0(f)->click();
        return f;
    }

    // The chart is destroyed, the main window stays up for the later rows, and the other forms are
    // closed but not deleted here.
    void close(QWidget *w)
    {
        if (w == chart_.get())
            chart_.reset();
        else if (w != &main())
            w->close();
        QTest::qWait(100);
    }

    static void addWindows()
    {
        QTest::addColumn<QString>("window");
        for (const char *w :
             {"Kuang", "MxLst", "MxEd", "HzLst", "KcLst", "ZmSh", "ZsTu", "UsrGL", "UsrPwd", "GongGao"})
            QTest::newRow(w) << QString::fromLatin1(w);
    }

private Q_SLOTS:
    void initTestCase()
    {
        TestEnv::Init();
        KeepPaletteReadable();
        QApplication::setQuitOnLastWindowClosed(false);
        TestEnv::ResetState();
        TestDb::UseFreshSqlite();
        // Taken once, so the entries written here and the line expected by the walk carry the same
        // date even if the run passes midnight.
        today_ = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        QVERIFY(
            TestDb::Exec(QStringLiteral("INSERT INTO ZbLst (ZBid, ZbNm, Item, SL, Bz, BgDate, NdDate, MB, "
                                        "SalesMan, Msg, Cmd, GongGao) VALUES (?, '仓库', '物品', '存量', '', "
                                        "'', '', '', '', '您好！', '', '')"),
                         {kLedger}));
        QVERIFY(TestDb::Exec(
            QStringLiteral("INSERT INTO UsrLst (ZBID, Usr, PWD, QX) VALUES (?, '管理员', '', NULL)"),
            {kLedger}));
        UserSettings::SetListEntry(0, kLedger + QStringLiteral("#仓库"));
        UserSettings::SetListEntry(1, QString());
        // Entry i=0 is 物品0 at 00:00 with +1, and i=4 is 物品4 at 00:04 with -5, as every fifth
        // amount is negative. Minutes repeat after 60 entries, but only i=0 combines 00:00 with
        // 物品0, which makes the walk's expected line unique. The zero-padded number, E00000000000
        // for i=0, differs for every entry.
        for (int i = 0; i < kEntries; ++i)
            QVERIFY(TestDb::AddEntry(kLedger, QStringLiteral("管理员"),
                                     today_ + QStringLiteral(" 00:%1").arg(i % 60, 2, 10, QLatin1Char('0')),
                                     QStringLiteral("E%1").arg(i, 11, 10, QLatin1Char('0')),
                                     QStringLiteral("物品%1").arg(i % 7), i % 5 == 4 ? -(i + 1) : i + 1));
        // The first argument here is 管理员#L1#, today's date and 08:00, where the loop above passes
        // the bare ledger id.
        QVERIFY(TestDb::AddEntry(
            QStringLiteral("管理员#") + kLedger + QLatin1Char('#') + today_ + QStringLiteral(" 08:00"),
            QStringLiteral("管理员"), today_ + QStringLiteral(" 07:00"), QStringLiteral("R00000000001"),
            QStringLiteral("物品1"), 2));
        Kuang &k = main();
        k.showModeless();
        QVERIFY(DesktopTest::Active(k));
        // Two clicks have to bring the main window to screen mode 2. If they don't, initTestCase()
        // fails and Qt Test skips the test slots.
        k.findChild<QPushButton *>(QStringLiteral("Cmd"))->click();
        k.findChild<QPushButton *>(QStringLiteral("Cmd"))->click();
        QCOMPARE(k.screenMode(), 2);
    }

    void cleanupTestCase()
    {
        // The chart was constructed with the main window, so it goes before the forms are
        // discarded.
        chart_.reset();
        DiscardAllForms();
    }

    void screenReaderWalk_data() { addWindows(); }
    // What the accessibility bus tells of the window: a name for every
    // control that takes the focus, and the grid's lines as readable text.
    void screenReaderWalk()
    {
        QFETCH(QString, window);
        TestPalettes::Use(QStringLiteral("light"));
        QWidget *w = open(window);
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTest::qWait(300);
        QProcess walker;
        // The script's error output goes straight to the test's own, which leaves standard output
        // with nothing but the lines parsed below.
        walker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        walker.start(QStringLiteral("/usr/bin/python3"),
                     {TestEnv::SourceDir() + QStringLiteral("/tests/desktop/atspi_walk.py"),
                      QString::number(QCoreApplication::applicationPid()), w->windowTitle()});
        QVERIFY(walker.waitForStarted());
        // The program answers the walker's questions from its event loop.
        QTRY_VERIFY_WITH_TIMEOUT(walker.state() == QProcess::NotRunning, 120000);
        const QByteArray out = walker.readAllStandardOutput();
        // Written before the exit code is checked, so a failed walk still leaves its transcript.
        const QString shots = qEnvironmentVariable("QINGBU_SHOTS");
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            QFile f(QDir(shots).filePath(QStringLiteral("atspi-") + window + QStringLiteral(".txt")));
            if (f.open(QIODevice::WriteOnly))
                f.write(out);
        }
        QCOMPARE(walker.exitCode(), 0);
        QStringList unnamed, named;
        QStringList items;
        // One JSON object per line. A line that doesn't parse gives an empty object, which has no
        // error and isn't focusable, so it is passed over.
        for (const QByteArray &line : out.split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            QVERIFY2(!o.contains(QStringLiteral("error")), line.constData());
            const QString role = o.value(QStringLiteral("role")).toString();
            const QString name = o.value(QStringLiteral("name")).toString();
            // Keeps the longest list of the window, and the first of two equally long ones. This
            // comes before the focus filter, so the list counts even when its control can't take
            // the focus.
            if (o.contains(QStringLiteral("items")) &&
                o.value(QStringLiteral("items")).toArray().size() > items.size()) {
                items.clear();
                for (const auto &v : o.value(QStringLiteral("items")).toArray())
                    items << v.toString();
            }
            if (!o.value(QStringLiteral("focusable")).toBool() ||
                !o.value(QStringLiteral("showing")).toBool())
                continue;
            // Lines of a list are read through the list (below); the
            // window's frame is the window manager's.
            if (role == QLatin1String("list item") || role == QLatin1String("table cell"))
                continue;
            // A combo box reads its value as its name; what it is comes from
            // its label or its description.
            const QString what =
                o.value(QStringLiteral("labelled_by")).toVariant().toStringList().join(QLatin1Char(' ')) +
                o.value(QStringLiteral("description")).toString();
            // A combo box named 仓库 with neither label nor description counts as unnamed; a push
            // button needs only its name.
            if (name.trimmed().isEmpty() || (role == QLatin1String("combo box") && what.trimmed().isEmpty()))
                unnamed << o.value(QStringLiteral("path")).toString() + QLatin1Char('=') + name;
            else
                named << role + QLatin1Char('=') + name +
                             (what.isEmpty() ? QString() : QLatin1Char('(') + what + QLatin1Char(')'));
        }
        qInfo("%s: %lld named: %s", qPrintable(window), qlonglong(named.size()),
              qPrintable(named.join(QStringLiteral(" | "))));
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
        // A walk that found no controls would leave the unnamed list empty and pass the check
        // above; this one catches it.
        QVERIFY(named.size() >= 3);
        // U+2500 to U+257F is Unicode's Box Drawing block: no line may hand table rules to the
        // reader as text.
        for (const QString &item : items)
            for (const QChar c : item)
                QVERIFY2(c.unicode() < 0x2500 || c.unicode() > 0x257F, qPrintable(item));
        if (window == QLatin1String("MxLst")) {
            // Two header lines, a rule after each entry, the totals and the
            // closing lines.
            QVERIFY2(items.size() >= 2 * kEntries, qPrintable(QString::number(items.size())));
            // This is entry i=0. Each value follows its column's title, and the columns without a
            // value, 减少 and 备注, are left out.
            QVERIFY(items.contains(QStringLiteral("操作员 管理员，时间 ") + today_ +
                                   QStringLiteral(" 00:00，物品 物品0，增加 1，存量 1")));
            QCOMPARE(items.at(1), QStringLiteral("操作员，时间，物品，增加，减少，存量，备注"));
            // The index counted from the end is valid because at least 600 lines were checked
            // above.
            qInfo("journal read as: %s / %s / %s", qPrintable(items.at(1)), qPrintable(items.at(3)),
                  qPrintable(items.at(items.size() - 4)));
        }
        close(w);
    }

    void screenshots_data()
    {
        QTest::addColumn<QString>("palette");
        QTest::addColumn<QString>("window");
        // Two palettes by eight windows make 16 rows, with tags such as "dark MxLst".
        for (const char *palette : {"light", "dark"})
            for (const char *w : {"Kuang", "MxLst", "MxEd", "HzLst", "KcLst", "ZmSh", "ZsTu", "GongGao"})
                QTest::newRow(
                    qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(palette), QLatin1String(w))))
                    << QString::fromLatin1(palette) << QString::fromLatin1(w);
    }
    // The windows as they look in either palette (QINGBU_SHOTS): the texts
    // readable, the coloured buttons with dark text, the chart on the
    // palette's ground.
    void screenshots()
    {
        QFETCH(QString, palette);
        QFETCH(QString, window);
        TestPalettes::Use(palette);
        QWidget *w = open(window);
        QVERIFY(w);
        // Shown explicitly, as are the two labels below, so that the picture includes them
        // whatever state the window keeps them in.
        if (window == QLatin1String("MxEd"))
            w->findChild<QPushButton *>(ControlName(QStringLiteral("Cmd"), 2))->show();
        if (window == QLatin1String("Kuang")) {
            w->findChild<QLabel *>(QStringLiteral("Lab4"))->show();
            w->findChild<QLabel *>(QStringLiteral("Lab5"))->show();
        }
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(DesktopTest::Active(*w));
        // Saves palette-dark-MxLst.png, for example. Without QINGBU_SHOTS no picture is taken, but
        // the row still checks that the window opens and becomes active.
        DesktopTest::ScreenShot(QStringLiteral("palette-%1-%2").arg(palette, window));
        close(w);
        // Not reached when a check above fails; both tests therefore set their palette before
        // opening a window.
        TestPalettes::Use(QStringLiteral("light"));
    }
};

// The variable has to be set before QApplication is constructed, because Qt reads it while
// starting its accessibility support. The test object is declared after the application and so
// destroyed before it, as the widgets it may own require.
int main(int argc, char *argv[])
{
    // A screen reader's view, whether or not one runs.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    TestAccessDesktop t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_access.moc"
