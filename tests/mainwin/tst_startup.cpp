/*
 * Runs the program's startup inside a test process and checks what it leaves behind. An event
 * filter on the application notes the order in which the two windows appear and go, and the
 * assertions read that list after RunStartup has returned. A second run starts with connection
 * settings in the environment and then compares App(), the test's own environment and that of a
 * child process. These runs share global state and environment variables, so both clean up at
 * their end.
 */
#include <sys/prctl.h>

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QProcess>
#include <QTest>

#include "core/AppState.h"
#include "core/ProcessGuard.h"
#include "mainwin/Kuang.h"
#include "mainwin/Start.h"
#include "platform/Form.h"
#include "platform/Ui.h"
#include "support/TestEnv.h"

namespace {
// Records when the splash and the main window are shown, painted and hidden.
class Recorder : public QObject {
public:
    QStringList events;
    QString splashText;
    bool busyWhileSplash = false;

protected:
    // Sees the events of the whole application and picks out the two windows by object name.
    // Repeats in a row collapse, so two paints of the splash give one "Start paint" and the list
    // reads as a sequence of phases.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        const QString name = o->objectName();
        if (o->isWidgetType() && (name == QLatin1String("Start") || name == QLatin1String("Kuang"))) {
            const char *kind = nullptr;
            switch (e->type()) {
                case QEvent::Show:
                    kind = "show";
                    if (name == QLatin1String("Start")) {
                        // Text and cursor are taken at the Show event because the splash no longer
                        // exists once RunStartup has returned. The window must own a label named
                        // Lab, as the pointer is used at once.
                        splashText = o->findChild<QLabel *>(QStringLiteral("Lab"))->text();
                        busyWhileSplash = static_cast<QWidget *>(o)->cursor().shape() == Qt::WaitCursor;
                    }
                    break;
                case QEvent::Paint:
                    kind = "paint";
                    break;
                case QEvent::Hide:
                    kind = "hide";
                    break;
                default:
                    break;
            }
            if (kind) {
                const QString entry = name + QLatin1Char(' ') + QLatin1String(kind);
                if (events.isEmpty() || events.last() != entry)
                    events << entry;
            }
        }
        // False lets the event go on to its receiver; true would swallow the very show or paint
        // being recorded.
        return false;
    }
};
}  // namespace

class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        TestEnv::Init();
        // Has to be in the environment before RunStartup is called, so that the database path lies
        // in the temporary folder.
        qputenv("QINGBU_SQLITE_FILE",
                (TestEnv::TempFolder() + QStringLiteral("/startup.sqlite")).toLocal8Bit());
    }

    void startupOrder()
    {
        Ui::Script script;
        Recorder rec;
        qApp->installEventFilter(&rec);
        RunStartup(TestEnv::TempFolder() + QStringLiteral("/program"));
        qApp->removeEventFilter(&rec);

        QCOMPARE(rec.splashText, QStringLiteral("正在启动《晴簿云记账软件 FR2.0》……"));
        QVERIFY(rec.busyWhileSplash);
        // indexOf gives the first occurrence or -1. For "Start show, Start paint, Kuang show,
        // Start hide" the positions are 0, 1, 2 and 3; a missing later entry gives -1 and fails
        // its comparison.
        const qsizetype splashShown = rec.events.indexOf(QStringLiteral("Start show"));
        const qsizetype splashPainted = rec.events.indexOf(QStringLiteral("Start paint"));
        const qsizetype mainShown = rec.events.indexOf(QStringLiteral("Kuang show"));
        const qsizetype splashHidden = rec.events.indexOf(QStringLiteral("Start hide"));
        QVERIFY2(splashShown >= 0 && splashPainted > splashShown,
                 qPrintable(rec.events.join(QLatin1Char(','))));
        QVERIFY2(mainShown > splashPainted, qPrintable(rec.events.join(QLatin1Char(','))));
        QVERIFY2(splashHidden > mainShown, qPrintable(rec.events.join(QLatin1Char(','))));
        QVERIFY(!existingForm<Start>());
        QVERIFY(!Ui::IsBusy());
        QVERIFY(!QApplication::overrideCursor());
        Kuang *k = existingForm<Kuang>();
        QVERIFY(k && k->isVisible());
        QCOMPARE(k->windowTitle(), QStringLiteral("晴簿云记账软件(FR2.0)"));
        // The folder was passed in without a slash at its end and is kept with one.
        QCOMPARE(App().AppFolder, TestEnv::TempFolder() + QStringLiteral("/program/"));
        QCOMPARE(App().VersionText, QStringLiteral("FR2.0"));
        // Without any connection settings the ledger-management screen is up.
        QCOMPARE(k->screenMode(), 0);
        // Every window shows the program's own icon, drawn at each size a
        // desktop asks for.
        const QList<QSize> sizes{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}};
        QCOMPARE(k->windowIcon().availableSizes(), sizes);
        for (const QSize &s : sizes) {
            const QImage drawn(
                QStringLiteral("%1/data/icons/qingbu-%2.png").arg(TestEnv::SourceDir()).arg(s.width()));
            QVERIFY(!drawn.isNull());
            // Both images go through the same premultiplied format below, because QImage equality
            // also depends on the format, and premultiplying drops the hidden colour of fully
            // transparent pixels.
            const QImage shown = k->windowIcon().pixmap(s).toImage();
            QCOMPARE(shown.size(), s);
            QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                     drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("qingbu"));
        QVERIFY(script.messages.isEmpty());
        TestEnv::ResetState();
    }

    // The connection settings reach the state but leave the environment
    // before the first window: a program started later does not see them.
    void secretsLeaveTheEnvironment()
    {
        // The password holds a comma, a semicolon, quotes, a space and a hash sign, so a step that
        // split or quoted it on the way to App() would show up.
        const QList<QPair<QByteArray, QByteArray>> vars{{"QINGBU_SERVER", "db.example.lan:5432"},
                                                        {"QINGBU_DATABASE", "ledgers"},
                                                        {"QINGBU_UID", "client"},
                                                        {"QINGBU_PWD", "s3cr,et;\"x\" #1"}};
        for (const auto &[name, value] : vars)
            qputenv(name.constData(), value);
        // Kept out of vars because this one is expected to stay in the environment.
        qputenv("QINGBU_BACKEND", "postgresql");
        Ui::Script script;
        RunStartup(TestEnv::TempFolder() + QStringLiteral("/program"));
        QCOMPARE(App().ServerAddress, QStringLiteral("db.example.lan:5432"));
        QCOMPARE(App().DatabaseName, QStringLiteral("ledgers"));
        QCOMPARE(App().DbUserId, QStringLiteral("client"));
        QCOMPARE(App().DbPassword, QStringLiteral("s3cr,et;\"x\" #1"));
        for (const auto &[name, value] : vars)
            QVERIFY2(!qEnvironmentVariableIsSet(name.constData()), name.constData());
        // What a program opened from here inherits.
        QProcess env;
        env.start(QStringLiteral("env"), {});
        QVERIFY(env.waitForFinished(10000));
        const QByteArray seen = env.readAllStandardOutput();
        // Proves that the output was really captured; with empty output the absence checks below
        // would pass for no reason.
        QVERIFY(seen.contains("QINGBU_BACKEND=postgresql"));
        for (const auto &[name, value] : vars) {
            QVERIFY2(!seen.contains(name), name.constData());
            // A plain search through the whole output, so the value must not turn up under another
            // name either.
            QVERIFY(!seen.contains(value));
        }
        qunsetenv("QINGBU_BACKEND");
        TestEnv::ResetState();
        TestEnv::Init();
    }

    void processNotDumpable()
    {
        const bool marked = MakeProcessUndumpable();
#if defined(__SANITIZE_ADDRESS__) || (defined(__has_feature) && __has_feature(address_sanitizer))
        QVERIFY(!marked);
        QSKIP("AddressSanitizer builds stay dumpable for the leak checker");
#else
        QVERIFY(marked);
        QVERIFY(ProcessIsUndumpable());
        // Asks the kernel directly, so the result does not rest on the two helper functions alone.
        QCOMPARE(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
#endif
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
