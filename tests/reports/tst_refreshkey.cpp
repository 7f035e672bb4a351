// F5 in the journal, the summary, the balance list and the audit window runs
// the window's query again, whichever control holds the focus.

#include <QApplication>
#include <QTest>

#include "ReportData.h"
#include "grid/GridList.h"
#include "journal/JournalLogic.h"
#include "journal/MxLst.h"
#include "platform/Form.h"
#include "platform/Ui.h"
#include "reports/HzLst.h"
#include "reports/KcLst.h"
#include "reports/ZmSh.h"

namespace {

// An entry of the period that is live, or removed on 2024-05-10 (the audit
// window lists only removed ones).
void Seed(const QString &item, bool audit)
{
    // The two kinds differ only in the ledger field: a live entry holds the plain ledger id, a
    // removed one a marker built from operator, ledger and removal time.
    const QString zbid = audit
                             ? Journal::DeletionMarker(QStringLiteral("管理员"), Fixture::Ledger,
                                                       QStringLiteral("2024-05-10"), QStringLiteral("10:00"))
                             : Fixture::Ledger;
    Fixture::Entry(QStringLiteral("2024-05-03 09:00"), item, 4, zbid);
}

// A hit anywhere in a line's text counts, so the item names used here must not turn up in another
// column.
bool Lists(const GridList &lst, const QString &item)
{
    for (int i = 0; i < lst.count(); ++i)
        if (lst.line(i).contains(item))
            return true;
    return false;
}

// A name that matches none of the three comparisons opens ZmSh, so a new window in the data rows
// needs its own branch here.
Form *Open(const QString &window)
{
    if (window == QLatin1String("MxLst"))
        return &form<MxLst>();
    if (window == QLatin1String("HzLst"))
        return &form<HzLst>();
    if (window == QLatin1String("KcLst"))
        return &form<KcLst>();
    return &form<ZmSh>();
}

}  // namespace

class TestRefreshKey : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    void init()
    {
        TestEnv::ResetState();
        TestDb::UseFreshSqlite();
        Fixture::OpenLedger();
    }
    void cleanup() { TestEnv::ResetState(); }

    void f5RunsTheQueryAgain_data()
    {
        QTest::addColumn<QString>("window");
        for (const char *w : {"MxLst", "HzLst", "KcLst", "ZmSh"})
            QTest::newRow(w) << QString::fromLatin1(w);
    }
    void f5RunsTheQueryAgain()
    {
        QFETCH(QString, window);
        const bool audit = window == QLatin1String("ZmSh");
        Ui::Script s;
        Seed(QStringLiteral("甲品"), audit);
        Form *w = Open(window);
        w->showModeless();
        w->activateWindow();
        // Without an active window QApplication::focusWidget() is null, and the key presses below
        // would have no receiver.
        QVERIFY(QTest::qWaitForWindowActive(w));
        auto *lst = w->findChild<GridList *>(QStringLiteral("Lst"));
        QVERIFY(lst);
        QVERIFY(QApplication::focusWidget());
        // The entry is already stored but not listed yet; otherwise finding it after F5 would
        // prove nothing.
        QVERIFY(!Lists(*lst, QStringLiteral("甲品")));

        // The first press goes to whichever control the window gave the focus, the second to the
        // list itself.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
        // Polls instead of checking once, as the lines may arrive after the key press has
        // returned.
        QTRY_VERIFY(Lists(*lst, QStringLiteral("甲品")));
        // Written elsewhere meanwhile: the next F5 shows it, from the list too.
        Seed(QStringLiteral("乙品"), audit);
        lst->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
        QTRY_VERIFY(Lists(*lst, QStringLiteral("乙品")));
        // The refreshed list must still hold the earlier entry beside the new one.
        QVERIFY(Lists(*lst, QStringLiteral("甲品")));
        QVERIFY2(s.unexpected.isEmpty(), qPrintable(s.unexpected.join(QLatin1Char('|'))));
        QVERIFY(w->isVisible());
        w->close();
    }
};

QTEST_MAIN(TestRefreshKey)
#include "tst_refreshkey.moc"
