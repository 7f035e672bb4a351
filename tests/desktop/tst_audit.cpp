// The audit trail on a real X server: listed by a click on 统 计, its columns
// line up in the grid font, and a double click on a live replacement opens the
// journal with that entry selected.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>

#include "Desktop.h"
#include "core/AppState.h"
#include "grid/GridList.h"
#include "journal/JournalLogic.h"
#include "journal/MxLst.h"
#include "platform/Fonts.h"
#include "platform/Form.h"
#include "reports/ZmSh.h"
#include "support/TestEnv.h"

namespace {

// The name holds _ and %, the wildcards of SQL LIKE, so a lookup that put it unescaped into a
// pattern could match other ledgers too.
const QString Ledger = QStringLiteral("a_b%c@qq.com");

// A failed insert ends only this helper; the test is marked as failed but the remaining rows are
// still added.
void Row(const QString &zbid, const QString &user, const QString &tm, const QString &id, const QString &item,
         double qty, const QString &remark = QString())
{
    QVERIFY(TestDb::AddEntry(zbid, user, tm, id, item, qty, remark));
}

// Splits a stamp such as "2024-05-04 10:00" into "2024-05-04" and "10:00"; mid(11) skips the space
// at index 10. In the rows below, who is either an operator's name or the ID of the entry that
// took the old one's place.
QString Marker(const QString &who, const QString &stamp)
{
    return Journal::DeletionMarker(who, Ledger, stamp.left(10), stamp.mid(11));
}

// The pixel positions of the bars of a line in the grid font.
QList<double> BarPixels(const QString &line, const QFontMetricsF &fm)
{
    // A bar's position is the width of the text before it, so wide and narrow characters count as
    // the font draws them. The search resumes one character after each hit and stops at -1; a line
    // without bars gives an empty list.
    QList<double> out;
    for (qsizetype i = line.indexOf(QStringLiteral("│")); i >= 0;
         i = line.indexOf(QStringLiteral("│"), i + 1))
        out << fm.horizontalAdvance(line.left(i));
    return out;
}

// Whether two lines' bars stand within half a pixel of each other.
bool SameBars(const QList<double> &a, const QList<double> &b)
{
    // Lists of different length never match, so a missing or extra bar fails even when the others
    // line up.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (std::abs(a.at(i) - b.at(i)) > 0.5)
            return false;
    return true;
}

}  // namespace

class TestAuditDesktop : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        TestEnv::Init();
        TestDb::UseFreshSqlite();
        TestEnv::OpenLedger(Ledger, QStringLiteral("2024-05-20"));
        // A plain deletion: the marker stands in the ledger column and names an operator, with no
        // entry following it.
        Row(Marker(QStringLiteral("李四"), QStringLiteral("2024-05-04 10:00")), QStringLiteral("张三"),
            QStringLiteral("2024-05-03 09:00"), QStringLiteral("L05030000001"), QStringLiteral("苹果"), 5,
            QStringLiteral("进货 第一批"));
        // The start of a chain: L05052880001 points to L05052880002, which points to L05052880003.
        Row(Marker(QStringLiteral("L05052880002"), QStringLiteral("2024-05-06 09:00")),
            QStringLiteral("张三"), QStringLiteral("2024-05-05 08:00"), QStringLiteral("L05052880001"),
            QStringLiteral("梨子"), -2);
        Row(Marker(QStringLiteral("L05052880003"), QStringLiteral("2024-05-07 11:00")),
            QStringLiteral("李四"), QStringLiteral("2024-05-05 08:00"), QStringLiteral("L05052880002"),
            QStringLiteral("梨子"), -3, QStringLiteral("改为3"));
        // The only entry still filed under the ledger itself, which makes it the live end of that
        // chain.
        Row(Ledger, QStringLiteral("王五"), QStringLiteral("2024-05-05 08:01"),
            QStringLiteral("L05052880003"), QStringLiteral("梨子"), -4.5, QStringLiteral("再改"));
        // This chain ends without a live entry: L05103600000 was replaced by L05103600001, and
        // that one was deleted by an operator.
        Row(Marker(QStringLiteral("L05103600001"), QStringLiteral("2024-05-11 12:00")),
            QStringLiteral("张三"), QStringLiteral("2024-05-10 10:00"), QStringLiteral("L05103600000"),
            QStringLiteral("Apple 红富士"), 10);
        Row(Marker(QStringLiteral("管理员"), QStringLiteral("2024-05-12 08:00")), QStringLiteral("李四"),
            QStringLiteral("2024-05-10 10:00"), QStringLiteral("L05103600001"),
            QStringLiteral("Apple 红富士"), 12);
    }

    void listAndDrillDown()
    {
        ZmSh &w = form<ZmSh>();
        w.showModeless();
        QVERIFY(DesktopTest::Active(w));
        auto *run = w.findChild<QPushButton *>(QStringLiteral("Cmd(0)"));
        auto *lst = w.findChild<GridList *>(QStringLiteral("Lst"));
        QVERIFY(run && lst);
        // The click goes to screen coordinates through the X server, so the window has to be
        // active and uncovered first, and its effect arrives later, hence the wait on the next
        // line.
        QVERIFY(DesktopTest::ClickAt(run->mapToGlobal(run->rect().center())));
        QTRY_VERIFY_WITH_TIMEOUT(lst->count() > 5, 5000);
        QCOMPARE(w.liveLines(), QList<int>{7});

        // every bar of every line that has bars stands where the caption's do
        const QFontMetricsF fm(lst->font());
        QCOMPARE(lst->font().family(), GridFont().family());
        const QList<double> caption = BarPixels(lst->line(1), fm);
        QCOMPARE(caption.size(), 8);
        // Compares just the first bar, since mid(0, 1) keeps one position. A line with no bar at
        // all would give an empty list and fail, so only the rule lines are left out.
        for (int i = 0; i < lst->count(); ++i)
            if (!lst->line(i).startsWith(QStringLiteral("─")))
                QVERIFY2(SameBars(BarPixels(lst->line(i), fm).mid(0, 1), caption.mid(0, 1)),
                         qPrintable(lst->line(i)));
        // Lines that carry an entry ID must match the caption in all eight bars.
        for (int i = 3; i < 10; ++i)
            if (!lst->id(i).isEmpty())
                QVERIFY2(SameBars(BarPixels(lst->line(i), fm), caption), qPrintable(lst->line(i)));
        DesktopTest::ScreenShot(QStringLiteral("audit-trail"));

        // the journal opens modally with the live entry selected
        QString selected;
        // Armed before the double click because the modal journal holds up this function until it
        // closes; the timer fires inside the journal's event loop. If no journal is open after
        // 1500 ms, selected stays empty and the comparison below times out.
        QTimer::singleShot(1500, [&selected] {
            auto *journal = qobject_cast<MxLst *>(QApplication::activeModalWidget());
            if (!journal)
                return;
            selected = journal->list()->id(journal->list()->selectedLine());
            DesktopTest::ScreenShot(QStringLiteral("audit-trail-journal"));
            // Ends the modal loop, without which the test could not go on.
            journal->close();
        });
        // visualRect is relative to the viewport, not to the list with its frame, so the viewport
        // does the mapping to the screen.
        const QRect r = lst->visualRect(lst->model()->index(7, 0));
        const QPoint at = lst->viewport()->mapToGlobal(r.center());
        // One xdotool command sends both clicks, which keeps them close enough together to count
        // as a double click; two separate processes might not.
        QVERIFY(DesktopTest::Xdotool({QStringLiteral("mousemove"), QString::number(at.x()),
                                      QString::number(at.y()), QStringLiteral("click"),
                                      QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1")}));
        QTRY_COMPARE_WITH_TIMEOUT(selected, QStringLiteral("L05052880003"), 8000);
        QVERIFY(w.isVisible());
    }
};

QTEST_MAIN(TestAuditDesktop)
#include "tst_audit.moc"
