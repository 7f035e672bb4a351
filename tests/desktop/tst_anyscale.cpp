// Every window at 100 %, 125 %, 150 % and 200 % on a 1366×768 and a
// 2560×1440 screen: each run starts this program again on an X server of that
// size (with the window manager and the tray host) at that scale, which opens
// every window over the main window and walks its controls: the window whole
// on the screen's available area, every control inside its parent, no two
// controls over each other, every caption whole.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTextStream>
#include <memory>

#include "Desktop.h"
#include "admin/GongGao.h"
#include "admin/UsrGL.h"
#include "admin/UsrPwd.h"
#include "admin/ZbTyp.h"
#include "chart/ZsTu.h"
#include "core/AppState.h"
#include "importer/ImportWindow.h"
#include "journal/MxEd.h"
#include "journal/MxLst.h"
#include "mainwin/Kuang.h"
#include "mainwin/ServerSettings.h"
#include "platform/Form.h"
#include "platform/HelpWindow.h"
#include "reports/HzLst.h"
#include "reports/KcLst.h"
#include "reports/ZmSh.h"
#include "support/TestEnv.h"

namespace {
const QString kLedger = QStringLiteral("13800000000");
const char *kCaseVariable = "QINGBU_SCALE_CASE";

QString Rect(const QRect &r)
{
    return QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString NameOf(const QWidget *w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// A label that draws nothing (an empty caption kept for another screen).
bool Blank(const QWidget *w)
{
    const auto *l = qobject_cast<const QLabel *>(w);
    return l && l->text().isEmpty() && l->pixmap().isNull();
}

// Panels that float over the window while a call runs.
bool Floating(const QWidget *w)
{
    return w->objectName() == QLatin1String("CmdWait");
}

// Whether the caption of w is drawn whole; what is wrong otherwise.
QString CaptionFault(const QWidget *w)
{
    const QFontMetrics fm(w->font());
    if (const auto *b = qobject_cast<const QPushButton *>(w)) {
        const QString text = QString(b->text()).remove(QLatin1Char('&'));
        const int need = fm.horizontalAdvance(text) + 4;
        if (!text.isEmpty() && need > b->width())
            return QStringLiteral("caption needs %1 of %2").arg(need).arg(b->width());
        if (!text.isEmpty() && fm.height() > b->height())
            return QStringLiteral("caption is %1 high in %2").arg(fm.height()).arg(b->height());
    } else if (qobject_cast<const QCheckBox *>(w) || qobject_cast<const QRadioButton *>(w)) {
        const QSize need = w->sizeHint();
        if (need.width() > w->width() || fm.height() > w->height())
            return QStringLiteral("needs %1×%2 in %3×%4")
                .arg(need.width())
                .arg(need.height())
                .arg(w->width())
                .arg(w->height());
    } else if (const auto *l = qobject_cast<const QLabel *>(w)) {
        if (l->text().isEmpty() || l->textFormat() == Qt::RichText)
            return {};
        const QRect room =
            l->contentsRect().marginsRemoved(QMargins(l->margin(), l->margin(), l->margin(), l->margin()));
        if (l->wordWrap()) {
            const int need = l->heightForWidth(l->width());
            if (need > l->height())
                return QStringLiteral("wrapped text needs %1 of %2 in height").arg(need).arg(l->height());
            return {};
        }
        const QStringList lines = l->text().split(QLatin1Char('\n'));
        int width = 0;
        for (const QString &line : lines)
            width = std::max(width, fm.horizontalAdvance(line));
        if (width > room.width() + 1)
            return QStringLiteral("text needs %1 of %2").arg(width).arg(room.width());
        if (fm.height() > room.height() + 2)
            return QStringLiteral("text is %1 high in %2").arg(fm.height()).arg(room.height());
    } else if (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QComboBox *>(w)) {
        if (fm.height() + 2 > w->height())
            return QStringLiteral("text is %1 high in %2").arg(fm.height()).arg(w->height());
    }
    return {};
}

// The controls of `parent` and inside them, as the user sees them.
void Walk(const QWidget *parent, const QString &path, QStringList &faults)
{
    QList<const QWidget *> shown;
    for (const QWidget *c : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!c->isWindow() && c->isVisible() && !Blank(c))
            shown << c;
    for (const QWidget *c : shown) {
        const QString name = path + QLatin1Char('/') + NameOf(c);
        if (!parent->rect().contains(c->geometry()))
            faults << name + QStringLiteral(" at ") + Rect(c->geometry()) + QStringLiteral(" outside ") +
                          Rect(parent->rect());
        if (const QString f = CaptionFault(c); !f.isEmpty())
            faults << name + QStringLiteral(": ") + f;
        for (const QWidget *d : shown)
            if (d > c && !Floating(c) && !Floating(d) && c->geometry().intersects(d->geometry()))
                faults << name + QStringLiteral(" over ") + NameOf(d);
        // A control made of parts is whole when it is.
        if (!qobject_cast<const QAbstractScrollArea *>(c) && !qobject_cast<const QComboBox *>(c) &&
            !qobject_cast<const QAbstractSpinBox *>(c) && !qobject_cast<const QAbstractButton *>(c))
            Walk(c, name, faults);
    }
}

// The whole window on its screen's available area, and its controls.
QStringList WindowFaults(const QWidget &w)
{
    QStringList faults;
    const QRect available = w.screen()->availableGeometry();
    // A frame Qt read while the window manager was framing the window holds
    // nothing: the window itself then.
    const QRect outer = w.frameGeometry().contains(w.geometry()) ? w.frameGeometry() : w.geometry();
    if (!available.contains(outer))
        faults << NameOf(&w) + QStringLiteral(" frame ") + Rect(outer) + QStringLiteral(" outside ") +
                      Rect(available);
    Walk(&w, NameOf(&w), faults);
    return faults;
}
}  // namespace

// One screen and scale: run by the program started again for it.
class TestWalk : public QObject {
    Q_OBJECT
    QString case_ = qEnvironmentVariable(kCaseVariable);
    Kuang *main_ = nullptr;

    // Opens w over the main window, fitted by the window manager, and walks it.
    QStringList check(QWidget &w, const QString &shot)
    {
        if (auto *f = qobject_cast<Form *>(&w))
            f->showModeless();
        else
            w.show();
        if (!QTest::qWaitForWindowExposed(&w))
            return {NameOf(&w) + QStringLiteral(" never shown")};
        // Fitted again once framed (WindowPlace waits 250 ms for the frame).
        QTest::qWait(400);
        // Qt may keep a frame it read before the window manager framed the
        // window: then the window's own rectangle is checked.
        if (!QTest::qWaitFor([&w] { return w.frameGeometry() != w.geometry(); }, 3000))
            qInfo("%s: no frame known", qPrintable(NameOf(&w)));
        // ... and once more after the window manager settled: on a busy
        // machine the frame is read only when it stayed put for a while.
        QTest::qWait(700);
        QRect last;
        for (int i = 0; i < 30; ++i) {
            QTest::qWait(100);
            const QRect now = w.frameGeometry();
            if (now == last && now.contains(w.geometry()) && now.width() > 1)
                break;
            last = now;
        }
        QStringList faults = WindowFaults(w);
        // Centred over the main window the first time: where it fits, its
        // centre is the main window's.
        const QRect main = main_->frameGeometry();
        const QRect outer = w.frameGeometry().contains(w.geometry()) ? w.frameGeometry() : w.geometry();
        const QRect room = w.screen()->availableGeometry();
        if (&w != main_ && outer.width() < room.width() - 40 && outer.height() < room.height() - 40) {
            const QPoint off = outer.center() - main.center();
            // Unless the screen's edge pushed it aside. Within a title bar's
            // height: a frame Qt read before the window manager framed the
            // window is none.
            QRect centred(QPoint(), outer.size());
            centred.moveCenter(main.center());
            if (room.contains(centred) && (std::abs(off.x()) > 24 || std::abs(off.y()) > 24))
                faults << NameOf(&w) + QStringLiteral(" at ") + Rect(outer) +
                              QStringLiteral(" not over the main window at ") + Rect(main);
        }
        DesktopTest::ScreenShot(QStringLiteral("anyscale-") + case_ + QLatin1Char('-') + shot);
        return faults;
    }

private Q_SLOTS:
    void initTestCase()
    {
        TestEnv::Init();
        QApplication::setQuitOnLastWindowClosed(false);
        TestEnv::ResetState();
        TestDb::UseFreshSqlite();
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        TestEnv::OpenLedger(kLedger, today);
        App().LedgerName = QStringLiteral("城南文具店");
        for (int i = 0; i < 40; ++i)
            QVERIFY(TestDb::AddEntry(kLedger, QStringLiteral("管理员"), today + QStringLiteral(" 00:01"),
                                     QStringLiteral("E0506100%1").arg(i, 4, 10, QLatin1Char('0')),
                                     QStringLiteral("物品%1").arg(i % 7), i + 1));
        main_ = &form<Kuang>();
        // The ledger screen offers the registration while the list is empty.
        main_->registrationOpener = [] {};
        main_->showModeless();
        QVERIFY(DesktopTest::Active(*main_));
        TestEnv::OpenLedger(kLedger, today);
        App().LedgerName = QStringLiteral("城南文具店");
    }

    void mainWindow_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("ledgers") << 0;
        QTest::newRow("login") << 1;
        QTest::newRow("entry") << 2;
    }
    void mainWindow()
    {
        QFETCH(int, mode);
        main_->SetScreenMode(mode);
        QTest::qWait(400);
        const QStringList faults = WindowFaults(*main_);
        DesktopTest::ScreenShot(QStringLiteral("anyscale-") + case_ + QStringLiteral("-Kuang") +
                                QString::number(mode));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        // Its fixed size where the screen holds it.
        const QRect available = main_->screen()->availableGeometry();
        const QMargins frame(main_->geometry().left() - main_->frameGeometry().left(),
                             main_->geometry().top() - main_->frameGeometry().top(),
                             main_->frameGeometry().right() - main_->geometry().right(),
                             main_->frameGeometry().bottom() - main_->geometry().bottom());
        if (available.height() - frame.top() - frame.bottom() >= 422)
            QCOMPARE(main_->size(), QSize(560, 422));
        QCOMPARE(main_->minimumSize(), main_->maximumSize());
        QCOMPARE(main_->loadTimeSize(), main_->size());
    }

    void window_data()
    {
        QTest::addColumn<QString>("window");
        for (const char *w : {"MxLst", "MxEd", "HzLst", "KcLst", "ZmSh", "ZbTyp", "UsrGL", "UsrPwd",
                              "GongGao", "ServerSettings", "ImportWindow", "ZsTu", "HelpWindow"})
            QTest::newRow(w) << QString::fromLatin1(w);
    }
    void window()
    {
        QFETCH(QString, window);
        main_->SetScreenMode(2);
        QVERIFY(DesktopTest::Active(*main_));
        std::unique_ptr<ZsTu> chart;
        QWidget *w = nullptr;
        if (window == QLatin1String("MxLst"))
            w = &form<MxLst>();
        else if (window == QLatin1String("MxEd"))
            w = &form<MxEd>();
        else if (window == QLatin1String("HzLst"))
            w = &form<HzLst>();
        else if (window == QLatin1String("KcLst"))
            w = &form<KcLst>();
        else if (window == QLatin1String("ZmSh"))
            w = &form<ZmSh>();
        else if (window == QLatin1String("ZbTyp"))
            w = &form<ZbTyp>();
        else if (window == QLatin1String("UsrGL"))
            w = &form<UsrGL>();
        else if (window == QLatin1String("UsrPwd"))
            w = &form<UsrPwd>();
        else if (window == QLatin1String("GongGao"))
            w = &form<GongGao>();
        else if (window == QLatin1String("ServerSettings"))
            w = &form<ServerSettings>();
        else if (window == QLatin1String("ImportWindow"))
            w = &form<ImportWindow>();
        if (window == QLatin1String("ZsTu")) {
            BalanceSeries series;
            series.first = QDate::currentDate().addDays(-30);
            series.last = QDate::currentDate();
            chart = std::make_unique<ZsTu>(QStringLiteral("物品1"), series);
            w = chart.get();
        }
        QStringList faults;
        if (window == QLatin1String("HelpWindow")) {
            HelpWindow &h = HelpWindow::Open(main_, QStringLiteral("Kuang-entry"));
            QVERIFY(QTest::qWaitForWindowExposed(&h));
            QTest::qWait(400);
            faults = WindowFaults(h);
            DesktopTest::ScreenShot(QStringLiteral("anyscale-") + case_ + QStringLiteral("-HelpWindow"));
            h.close();
        } else {
            QVERIFY(w);
            faults = check(*w, window);
            w->close();
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void cleanupTestCase()
    {
        if (main_)
            main_->hide();
    }
};

// The runs, one per screen and scale.
class TestAnyScale : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyWindowFits_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QString>("scale");
        for (const QSize s : {QSize(1366, 768), QSize(2560, 1440)})
            for (const char *f : {"1", "1.25", "1.5", "2"})
                QTest::addRow("%dx%d at %s", s.width(), s.height(), f) << s << QString::fromLatin1(f);
    }
    void everyWindowFits()
    {
        QFETCH(QSize, screen);
        QFETCH(QString, scale);
        const QString source = qEnvironmentVariable("QINGBU_SOURCE_DIR");
        QVERIFY(!source.isEmpty());
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
        const QString dbus = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
        QVERIFY(!xvfb.isEmpty() && !dbus.isEmpty());
        const QString name = QStringLiteral("%1x%2-%3").arg(screen.width()).arg(screen.height()).arg(scale);
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), scale);
        env.insert(QString::fromLatin1(kCaseVariable), name);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QTEST_FUNCTION_TIMEOUT"), QStringLiteral("60000"));
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(xvfb, {QStringLiteral("-a"), QStringLiteral("-s"),
                         QStringLiteral("-screen 0 %1x%2x24").arg(screen.width()).arg(screen.height()), dbus,
                         QStringLiteral("--"), source + QStringLiteral("/scripts/with-desktop"),
                         QCoreApplication::applicationFilePath()});
        QVERIFY(run.waitForFinished(120000));
        const QString out = QString::fromUtf8(run.readAll());
        // The walk's summary line, for the closing note.
        for (const QString &line : out.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("Totals:")) || line.startsWith(QLatin1String("FAIL")))
                qInfo("%s: %s", qPrintable(name), qPrintable(line));
        QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, qPrintable(out));
    }
};

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(kCaseVariable)) {
        QApplication app(argc, argv);
        TestWalk t;
        return QTest::qExec(&t, argc, argv);
    }
    QCoreApplication app(argc, argv);
    TestAnyScale t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_anyscale.moc"
