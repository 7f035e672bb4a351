// Captions of buttons and menu entries that carry a name typed by a user.

#include <QAction>
#include <QKeySequence>
#include <QTest>

#include "platform/Ui.h"

class TestCaptions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void namesKeepTheirAmpersand_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("item") << QStringLiteral("正在统计【R&D】……");
        QTest::newRow("two") << QStringLiteral("查看【A&B&C】存量");
        QTest::newRow("doubled") << QStringLiteral("正在打开【甲&&乙】……");
        QTest::newRow("at the end") << QStringLiteral("物品&");
    }
    void namesKeepTheirAmpersand()
    {
        QFETCH(QString, text);
        QAction a;
        a.setText(Ui::ShownCaption(text));
        // No character becomes a shortcut, and the entry shows the text itself.
        QVERIFY(QKeySequence::mnemonic(a.text()).isEmpty());
        QCOMPARE(a.iconText(), text);
    }
    void lineBreaksStayBreaks()
    {
        QCOMPARE(Ui::ShownCaption(QStringLiteral("甲") + QChar(13) + QStringLiteral("乙")),
                 QStringLiteral("甲\n乙"));
    }
};

QTEST_MAIN(TestCaptions)
#include "tst_captions.moc"
