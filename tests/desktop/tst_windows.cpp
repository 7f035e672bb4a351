// Windows as a window manager shows them: the main window's fixed size, the
// ledger screen without a deployment file, the editor's saved notice.
#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "Desktop.h"
#include "core/AppState.h"
#include "grid/GridList.h"
#include "journal/MxEd.h"
#include "journal/MxLst.h"
#include "mainwin/Kuang.h"
#include "platform/Form.h"
#include "support/Controls.h"
#include "support/TestEnv.h"

namespace {

const QString kLedger = QStringLiteral("13800000000");

QString XProp(const QWidget &w, const QString &property)
{
    QProcess p;
    p.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(w.winId()), property});
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

class TestWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        TestEnv::Init();
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void init()
    {
        TestEnv::ResetState();
        TestDb::UseFreshSqlite();
    }
    void cleanup() { TestEnv::ResetState(); }

    // Nothing configured: the window keeps its size whatever the window
    // manager is asked, and the ledger screen shows the product's own lines.
    void mainWindowHasAFixedSize()
    {
        Kuang &w = form<Kuang>();
        w.showModeless();
        QVERIFY(DesktopTest::Active(w));
        const QSize size = w.size();
        const QString hints = XProp(w, QStringLiteral("WM_NORMAL_HINTS"));
        const QString fixed = QStringLiteral("%1 by %2").arg(size.width()).arg(size.height());
        QVERIFY2(hints.contains(QStringLiteral("minimum size: ") + fixed) &&
                     hints.contains(QStringLiteral("maximum size: ") + fixed),
                 qPrintable(hints));
        // The window manager's own list of what it offers for the window.
        QTRY_VERIFY(XProp(w, QStringLiteral("_NET_WM_ALLOWED_ACTIONS")).contains(QStringLiteral("MINIMIZE")));
        const QString actions = XProp(w, QStringLiteral("_NET_WM_ALLOWED_ACTIONS"));
        QVERIFY2(!actions.contains(QStringLiteral("MAXIMIZE")), qPrintable(actions));
        QVERIFY2(!actions.contains(QStringLiteral("_NET_WM_ACTION_RESIZE")), qPrintable(actions));
        // A double click on the title bar maximises a window that may be.
        const QRect frame = w.frameGeometry();
        const QPoint title(frame.center().x(), frame.top() + (w.geometry().top() - frame.top()) / 2);
        QVERIFY(DesktopTest::Xdotool({QStringLiteral("mousemove"), QString::number(title.x()),
                                      QString::number(title.y()), QStringLiteral("click"),
                                      QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1")}));
        QTest::qWait(500);
        QCOMPARE(w.size(), size);
        QVERIFY(!w.isMaximized());
        QVERIFY(!XProp(w, QStringLiteral("_NET_WM_STATE")).contains(QStringLiteral("MAXIMIZED")));

        auto *hint = w.findChild<QLabel *>(QStringLiteral("Lab3"));
        QVERIFY(hint->text().contains(QStringLiteral("晴簿进销存软件")));
        DesktopTest::ScreenShot(QStringLiteral("kuang-no-deployment"));
        // Closing would ask the exit question.
        w.hide();
    }

    // The notice shows while the editor lets events run before it closes (a
    // correction) or until the item box is touched (a backfill kept open).
    void editorNoticeInBothLayouts_data()
    {
        QTest::addColumn<int>("journalButton");
        QTest::newRow("backfill") << 3;
        QTest::newRow("correction") << 4;
    }
    void editorNoticeInBothLayouts()
    {
        QFETCH(int, journalButton);
        TestEnv::OpenLedger(kLedger, QStringLiteral("2024-05-06"));
        App().OperatorName = QStringLiteral("管理员");
        QVERIFY(TestDb::AddEntry(kLedger, QStringLiteral("管理员"), QStringLiteral("2024-05-06 10:00"),
                                 QStringLiteral("E05061000001"), QStringLiteral("A1"), 5));
        MxLst &j = form<MxLst>();
        j.setWindowTitle(QStringLiteral("物品流水账"));
        j.showModeless();
        QVERIFY(DesktopTest::Active(j));
        j.QueryAll();
        j.list()->selectLine(int(j.list()->ids().indexOf(QStringLiteral("E05061000001"))));
        QStringList faults;
        bool shot = false;
        DesktopTest::WhenModal(QStringLiteral("MxEd"), [&](QWidget *d) {
            auto *notice = d->findChild<QLabel *>(QStringLiteral("Lab5"));
            const auto check = [&] {
                if (!d->rect().contains(notice->geometry()))
                    faults << QStringLiteral("outside");
                for (QPushButton *b : d->findChildren<QPushButton *>())
                    if (b->isVisible() && b->geometry().intersects(notice->geometry()))
                        faults << b->objectName();
            };
            d->findChild<QLineEdit *>(QStringLiteral("TxtSL"))->setText(QStringLiteral("7"));
            if (journalButton == 3) {
                d->findChild<QCheckBox *>(QStringLiteral("Chk"))->setChecked(true);
                d->findChild<QPushButton *>(QStringLiteral("Cmd(0)"))->click();
                QTRY_VERIFY(notice->isVisible());
                check();
                shot = true;
                DesktopTest::ScreenShot(QStringLiteral("editor-notice-backfill"));
                d->close();
                return;
            }
            // The correction closes after a few passes of the event loop:
            // the screen is taken on one of them, once the notice is painted.
            int passes = 0;
            QTimer watch;
            QObject::connect(&watch, &QTimer::timeout, [&] {
                if (!notice->isVisible() || shot || ++passes < 4)
                    return;
                check();
                shot = true;
                const QString shots = qEnvironmentVariable("QINGBU_SHOTS");
                if (!shots.isEmpty())
                    QProcess::execute(QStringLiteral("import"),
                                      {QStringLiteral("-window"), QStringLiteral("root"),
                                       QDir(shots).filePath(QStringLiteral("editor-notice-correction.png"))});
            });
            watch.start(0);
            d->findChild<QPushButton *>(QStringLiteral("Cmd(0)"))->click();
        });
        j.command(journalButton)->click();
        QVERIFY(shot);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char(' '))));
        j.close();
    }
};

QTEST_MAIN(TestWindows)
#include "tst_windows.moc"
