// The import of a spreadsheet's lines on a real X server: opened from the
// journal with the keyboard, the window looked at, the question answered and
// the window closed with keys sent to whatever holds the focus.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "Desktop.h"
#include "grid/GridList.h"
#include "importer/ImportWindow.h"
#include "journal/MxLst.h"
#include "platform/Form.h"
#include "support/Controls.h"
#include "support/TestEnv.h"

using TestControls::Find;

namespace {

// Null while no widget of this application has the focus, so each key below is sent only after a
// wait for an active window or a check of the focus.
QWidget *Focus()
{
    return QApplication::focusWidget();
}

// Once the next message box holds the focus: moves the focus to the button
// captioned `answer` with Tab and presses it with Space (next runs just
// before, to queue what follows).
void Answer(const QString &answer, QStringList *texts, std::function<void()> next = {})
{
    // The timer lets the caller go on to send the key that brings up the box; the lambda then runs
    // from an event loop. It copies its captures because Answer has returned by then, but the list
    // behind `texts` must still exist. A failed check leaves only this lambda, with the box still
    // open.
    QTimer::singleShot(0, [=] {
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()), 5000);
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QTRY_VERIFY(box->isActiveWindow());
        *texts << box->text();
        QAbstractButton *target = nullptr;
        // Captions are compared whole, mnemonic included: 是(&Y) matches, 是(Y) would not.
        for (QAbstractButton *b : box->buttons())
            if (b->text() == answer)
                target = b;
        QVERIFY(target);
        // Six Tabs at most, so a button that can't be reached fails the comparison below instead
        // of looping forever.
        for (int i = 0; i < 6 && Focus() != target; ++i)
            QTest::keyClick(Focus(), Qt::Key_Tab);
        QCOMPARE(Focus(), target);
        // Has to come before Space: the key ends this box, and whatever handles the following
        // window must already be queued.
        if (next)
            next();
        QTest::keyClick(Focus(), Qt::Key_Space);
    });
}

}  // namespace

class TestImport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        TestEnv::Init();
        // Otherwise closing the last visible window could end the application in the middle of the
        // run.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    // Runs after a failed test as well, where an early return skips the closing of the journal.
    void cleanup() { TestEnv::ResetState(); }

    void importFromTheJournal()
    {
        TestEnv::ResetState();
        TestDb::UseFreshSqlite();
        TestEnv::OpenLedger(QStringLiteral("L1"), QStringLiteral("2023-05-20"));
        // The confirmation question quotes this name.
        App().LedgerName = QStringLiteral("五金店");
        const QString file = QDir(TestEnv::TempFolder()).filePath(QStringLiteral("期初.csv"));
        {
            // The inner block destroys the file object, which flushes and closes it before the
            // import window reads the file.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QByteArray csv =
                "\xEF\xBB\xBF"
                "日期,物品,数量,备注\n";
            // i = 0 gives 2023-05-01, 螺丝M0 and 10; i = 29 gives 2023-05-03, 螺丝M29 and 39. The
            // remainder keeps the day to one digit after the fixed 0.
            for (int i = 0; i < 30; ++i)
                csv += "2023-05-0" + QByteArray::number(i % 9 + 1) + " 08:00,螺丝M" + QByteArray::number(i) +
                       "," + QByteArray::number(10 + i) + ",期初\n";
            // 一打 is no number, so this is the one line the question must report as not importable.
            csv += "2023-05-02,螺母,一打,错行\n";
            f.write(csv);
        }

        MxLst &j = form<MxLst>();
        j.setWindowTitle(QStringLiteral("物品流水账"));
        j.showModeless();
        QVERIFY(DesktopTest::Active(j));
        QPushButton *open = Find<QPushButton>(j, "CmdImport");
        open->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(Focus(), open);

        QStringList texts;
        bool looked = false;
        // Set up before the Space that presses the journal's button. The lambda works on the
        // locals by reference, so the test waits for `looked` before going on.
        DesktopTest::WhenModal(QStringLiteral("ImportWindow"), [&](QWidget *d) {
            auto *w = static_cast<ImportWindow *>(d);
            w->loadFile(file);
            QTest::qWait(100);
            DesktopTest::ScreenShot(QStringLiteral("import-window"));
            // Every control inside the window and the window on the screen.
            const QRect screen = w->screen()->availableGeometry();
            QVERIFY2(screen.contains(w->frameGeometry()), "window off the screen");
            // Only direct children are checked, since geometry() is relative to the parent and can
            // be compared with the window's own rect() for them alone.
            for (QWidget *c : w->findChildren<QWidget *>())
                if (c->isVisible() && c->parentWidget() == w)
                    QVERIFY2(w->rect().contains(c->geometry()), qPrintable(c->objectName()));
            QCOMPARE(Find<QTableWidget>(*w, "LstPreview")->rowCount(), 30);
            // Reached only if the layout and row checks passed; a failure returns early and the
            // wait for `looked` times out.
            looked = true;
            QPushButton *import = Find<QPushButton>(*w, "CmdImport");
            import->setFocus(Qt::TabFocusReason);
            QTRY_COMPARE(Focus(), import);
            // Queued before the Space that starts the import, and the second answer is queued from
            // within the first, so each box meets its own handler.
            Answer(QStringLiteral("是(&Y)"), &texts, [&texts] {
                Answer(QStringLiteral("确定"), &texts, [] {
                    // After the last box: Esc closes the import window.
                    QTimer::singleShot(0, [] {
                        // Checked by name, because a message box may still be the active modal
                        // widget when this starts.
                        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() &&
                                                     QApplication::activeModalWidget()->objectName() ==
                                                         QLatin1String("ImportWindow"),
                                                 5000);
                        QTRY_VERIFY(QApplication::activeModalWidget()->isActiveWindow());
                        DesktopTest::ScreenShot(QStringLiteral("import-window-done"));
                        QTest::keyClick(Focus(), Qt::Key_Escape);
                    });
                });
            });
            QTest::keyClick(Focus(), Qt::Key_Space);
        });
        QTest::keyClick(Focus(), Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(looked, 10000);
        // A window already destroyed and one merely hidden both count as closed.
        QTRY_VERIFY_WITH_TIMEOUT(!existingForm<ImportWindow>() || !existingForm<ImportWindow>()->isVisible(),
                                 10000);
        QCOMPARE(texts,
                 (QStringList{QStringLiteral("将 30 笔账目导入账本《五金店》，另有 1 行不能导入（见列表）。"
                                             "确定导入吗？"),
                              QStringLiteral("已导入 30 笔账目。")}));
        // The quantities run from 10 to 39: 30 × 49 / 2 = 735, so a lost, doubled or wrongly
        // accepted line shows up in the count or the sum.
        QCOMPARE(TestDb::Rows(QStringLiteral("SELECT COUNT(*), SUM(SL) FROM Zhang")),
                 (QList<QStringList>{{QStringLiteral("30"), QStringLiteral("735")}}));
        // The journal read the ledger again.
        QTRY_VERIFY(j.list()->lines().join(QString()).contains(QStringLiteral("螺丝M29")));
        DesktopTest::ScreenShot(QStringLiteral("journal-after-import"));
        j.close();
    }
};

QTEST_MAIN(TestImport)
#include "tst_import.moc"
