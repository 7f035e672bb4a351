#pragma once

#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "core/AppState.h"
#include "core/Sql.h"
#include "platform/Form.h"
#include "platform/MainPort.h"
#include "support/Controls.h"
#include "support/TestEnv.h"

// A stand-in for the main window: the journal and the editor read its item and
// operator lists and tell it about new items.
class FakeMain : public QWidget, public MainPort {
public:
    QStringList items;
    QStringList operators;
    QStringList added;

    void ledgerAdded(const QString &, const QString &) override {}
    void ledgerChanged() override {}
    void showLoginScreen() override {}
    void announcementChanged(const QString &) override {}
    void itemAdded(const QString &item) override { added << item; }
    void setCommandsEnabled(bool) override {}
    QStringList operatorNames() const override { return operators; }
    QStringList itemNames() const override { return items; }
};

namespace JournalFixture {

inline const QString kLedger = QStringLiteral("13800000000");
inline const QString kOther = QStringLiteral("13900000000");

// The ledger open, "管理员" logged in with every right, server date 2023-05-20,
// local clock 2023-05-20 10:30, the fake main window in place.
inline FakeMain &OpenLedger(const QStringList &items,
                            const QStringList &operators = {QStringLiteral("管理员"), QStringLiteral("张三")})
{
    TestEnv::ResetState();
    TestEnv::OpenLedger(kLedger, QStringLiteral("2023-05-20"));
    AppState &a = App();
    a.LedgerName = QStringLiteral("测试账本");
    const QDateTime now(QDate(2023, 5, 20), QTime(10, 30, 15));
    a.Hooks.now = [now]() { return now; };
    a.ServerDateDay = 20;
    a.ServerDateLocal = now.date();
    auto fake = std::make_unique<FakeMain>();
    fake->items = items;
    fake->operators = operators;
    FakeMain &ref = *fake;
    a.Windows[QStringLiteral("Kuang")] = std::move(fake);
    return ref;
}

using TestControls::Find;
using TestDb::AddEntry;

inline QComboBox *Combo(QWidget &w, const QString &name, int i = -1)
{
    return Find<QComboBox>(w, i < 0 ? name : ControlName(name, i));
}
inline QPushButton *Button(QWidget &w, int i)
{
    return TestControls::Cmd(w, i);
}

// Selects the entry of a combo box by its text.
inline void Choose(QComboBox *c, const QString &text)
{
    const int i = c->findText(text);
    if (i < 0)
        qWarning("no entry %s", qPrintable(text));
    c->setCurrentIndex(i);
}

}  // namespace JournalFixture
