#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "core/AppState.h"
#include "mainwin/Kuang.h"
#include "mainwin/UserSettings.h"
#include "platform/Form.h"
#include "platform/Ui.h"
#include "support/Controls.h"
#include "support/TestEnv.h"

// Small helpers shared by the main window's tests: ledger rows, operators,
// the user's ledger list and the controls of the window by name.
namespace MainFixture {

inline const QChar CR(13);

inline void AddLedgerRow(const QString &id, const QString &name, const QString &item = QStringLiteral("物品"),
                         const QString &qty = QStringLiteral("存量"),
                         const QString &msg = QStringLiteral("您好！"), const QString &cmd = QString(),
                         const QString &gongGao = QString())
{
    QVERIFY(TestDb::Exec(
        QStringLiteral("INSERT INTO ZbLst (ZBid, ZbNm, Item, SL, Bz, BgDate, NdDate, MB, "
                       "SalesMan, Msg, Cmd, GongGao) VALUES (?, ?, ?, ?, '', '', '', '', '', ?, ?, ?)"),
        {id, name, item, qty, msg, cmd, gongGao}));
}

inline void AddOperator(const QString &ledger, const QString &name, const QString &pwd,
                        const QVariant &qx = QVariant(QMetaType(QMetaType::QString)))
{
    QVERIFY(TestDb::Exec(QStringLiteral("INSERT INTO UsrLst (ZBID, Usr, PWD, QX) VALUES (?, ?, ?, ?)"),
                         {ledger, name, pwd, qx}));
}

// The user's ledger list: "id#name" values from index 0 on (write "" to end it).
inline void SetList(const QStringList &values)
{
    for (int i = 0; i < values.size(); ++i)
        UserSettings::SetListEntry(i, values.at(i));
}

using TestControls::Find;

inline QComboBox *Combo(QWidget &w, const char *name)
{
    return Find<QComboBox>(w, name);
}
inline QLabel *Label(QWidget &w, const char *name)
{
    return Find<QLabel>(w, name);
}
inline QPushButton *Button(QWidget &w, const char *name)
{
    return Find<QPushButton>(w, name);
}
inline QLineEdit *Edit(QWidget &w, const char *name)
{
    return Find<QLineEdit>(w, name);
}
inline QCheckBox *Check(QWidget &w, const char *name)
{
    return Find<QCheckBox>(w, name);
}

// Shown as far as the window goes (the window itself may be hidden).
inline bool Shown(QWidget *c)
{
    return c && !c->isHidden();
}

// A user's choice of entry i in a list.
inline void Choose(QComboBox *c, int i)
{
    c->setCurrentIndex(i);
    Q_EMIT c->activated(i);
}

// The main window, loaded and shown.
inline Kuang &ShowMain()
{
    Kuang &w = form<Kuang>();
    w.showModeless();
    return w;
}

using TestDb::BreakServer;

// Every text shown in message boxes so far, line breaks as "\r".
inline QStringList Texts(const Ui::Script &s)
{
    QStringList out;
    for (const Ui::Message &m : s.messages)
        out << m.text;
    return out;
}

// On the login screen: choose the operator, type the password, log in.
inline void LoginTo(Kuang &w, const QString &op = QStringLiteral("张三"), const QString &pwd = QString())
{
    QComboBox *user = Combo(w, "CmbUser");
    user->setCurrentIndex(user->findText(op));
    Q_EMIT user->activated(user->currentIndex());
    Edit(w, "TxtPwd")->setText(pwd);
    Button(w, "Cmd")->click();
}

}  // namespace MainFixture
