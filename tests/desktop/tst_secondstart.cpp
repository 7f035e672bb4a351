// Two starts of the real program on one X server with a window manager and a
// tray: the second ends, the first's window comes forward (from behind
// another window and from the tray), and there is still one window.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "Desktop.h"

namespace {

const QString Title = QStringLiteral("晴簿云记账软件(FR2.0)");

QString Run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The program's visible main windows, by X window id.
QStringList VisibleWindows()
{
    const QString out = Run(u"xdotool"_qs, {u"search"_qs, u"--onlyvisible"_qs, u"--name"_qs,
                                            u"^晴簿云记账软件\\(FR2\\.0\\)$"_qs});
    return out.isEmpty() ? QStringList() : out.split(u'\n');
}

QString ActiveWindow()
{
    return Run(u"xdotool"_qs, {u"getactivewindow"_qs});
}

bool DemandsAttention(const QString &window)
{
    return Run(u"xprop"_qs, {u"-id"_qs, window, u"_NET_WM_STATE"_qs})
        .contains(u"_NET_WM_STATE_DEMANDS_ATTENTION"_qs);
}

}  // namespace

class TstSecondStart : public QObject {
    Q_OBJECT
    QTemporaryDir home_;
    QProcess first_;

    void setUser(QProcess &p)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_qs, home_.path());
        env.insert(u"XDG_DATA_HOME"_qs, home_.path() + u"/data"_qs);
        env.insert(u"XDG_CONFIG_HOME"_qs, home_.path() + u"/config"_qs);
        env.insert(u"QINGBU_SYSTEM_CONFIG"_qs, home_.path() + u"/no-system.ini"_qs);
        env.remove(u"XDG_RUNTIME_DIR"_qs);
        env.remove(u"QINGBU_CONFIG"_qs);
        p.setProcessEnvironment(env);
    }
    QString window_;

    // A second program started now ends at once with 0, and the first's one
    // window is the active window or asks for attention.
    void secondStart(const char *shot)
    {
        QProcess second;
        setUser(second);
        QElapsedTimer t;
        t.start();
        second.start(QStringLiteral(QINGBU_PROGRAM), {});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(t.elapsed() < 10000, qPrintable(QString::number(t.elapsed())));
        QVERIFY2(
            QTest::qWaitFor([this] { return ActiveWindow() == window_ || DemandsAttention(window_); }, 5000),
            qPrintable(ActiveWindow()));
        QCOMPARE(VisibleWindows(), QStringList{window_});
        QCOMPARE(first_.state(), QProcess::Running);
        DesktopTest::ScreenShot(QString::fromLatin1(shot));
    }

private Q_SLOTS:
    void initTestCase()
    {
        setUser(first_);
        first_.start(QStringLiteral(QINGBU_PROGRAM), {});
        QVERIFY(first_.waitForStarted(5000));
        QVERIFY(QTest::qWaitFor([] { return VisibleWindows().size() == 1; }, 30000));
        window_ = VisibleWindows().constFirst();
        QVERIFY(QTest::qWaitFor([this] { return ActiveWindow() == window_; }, 5000));
    }
    void cleanupTestCase()
    {
        first_.terminate();
        if (!first_.waitForFinished(10000))
            first_.kill();
    }

    // The user went on in another program's window.
    void fromBehindAnotherWindow()
    {
        QWidget other;
        other.setWindowTitle(u"another program"_qs);
        other.resize(900, 700);
        other.show();
        QVERIFY(DesktopTest::Active(other));
        QVERIFY(ActiveWindow() != window_);
        secondStart("secondstart-from-behind");
    }

    // The window was minimised into the tray.
    void fromTheTray()
    {
        QVERIFY(DesktopTest::Xdotool({u"windowminimize"_qs, window_}));
        QVERIFY(QTest::qWaitFor([] { return VisibleWindows().isEmpty(); }, 5000));
        secondStart("secondstart-from-tray");
    }
};

QTEST_MAIN(TstSecondStart)
#include "tst_secondstart.moc"
