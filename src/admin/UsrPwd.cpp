/*
 * Lets the logged-in operator type a new password twice, hashes it and writes the hash for the
 * open ledger. The outcome goes to the caller through App().DialogReply, "OK" after a successful
 * write and empty after a cancel, besides the dialog's own result. Failed checks and failed writes
 * keep the window open and leave DialogReply untouched.
 */
#include "admin/UsrPwd.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "admin/AdminUi.h"
#include "core/AppState.h"
#include "core/Gateway.h"
#include "core/Password.h"
#include "core/ProcessGuard.h"
#include "core/Sql.h"
#include "platform/Hints.h"
#include "platform/Ui.h"

UsrPwd::UsrPwd(QWidget *parent) : Form(parent)
{
    setObjectName(QStringLiteral("UsrPwd"));
    setWindowTitle(QStringLiteral(" 修改密码"));
    auto *grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    labZB_ = MakeLabel(this, QStringLiteral("LabZB"), QStringLiteral("账本名称： "));
    grid->addWidget(labZB_, 0, 0, 1, 2);
    const QString captions[3] = {QStringLiteral("操 作 员："), QStringLiteral("设置密码："),
                                 QStringLiteral("确认密码：")};
    for (int i = 0; i < 3; ++i) {
        QLabel *label = MakeLabel(this, QStringLiteral("Label") + QString::number(i + 1), captions[i]);
        grid->addWidget(label, i + 1, 0);
        txt_[i] = new QLineEdit(this);
        txt_[i]->setObjectName(ControlName(QStringLiteral("Txt"), i));
        Hints::Label(label, txt_[i]);
        if (i > 0) {
            txt_[i]->setEchoMode(QLineEdit::Password);
            // Every typed character shows as "*" (the style's own mark is a dot).
            txt_[i]->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
        }
        grid->addWidget(txt_[i], i + 1, 1);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton *ok = MakeButton(this, ControlName(QStringLiteral("Cmd"), 0), QStringLiteral("确 定"));
    QPushButton *cancel = MakeButton(this, ControlName(QStringLiteral("Cmd"), 1), QStringLiteral("取 消"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 4, 0, 1, 2);
    connect(ok, &QPushButton::clicked, this, &UsrPwd::ChangePassword);
    addKeyCommands(ok, cancel);
    connect(cancel, &QPushButton::clicked, this, [this]() {
        // Emptied so that an "OK" from an earlier dialog is not taken for this one's answer.
        App().DialogReply.clear();
        reject();
    });
}

void UsrPwd::onLoad()
{
    SetCaption(labZB_, QStringLiteral("账本名称： ") + App().LedgerName);
    txt_[1]->setFocus(Qt::OtherFocusReason);
}

void UsrPwd::setOperator(const QString &name)
{
    // For display: ChangePassword writes for App().OperatorName, not for the name in this box.
    txt_[0]->setText(name);
    txt_[0]->setReadOnly(true);
    QPalette p = txt_[0]->palette();
    p.setColor(QPalette::Base, palette().color(QPalette::Window));
    p.setColor(QPalette::Text, palette().color(QPalette::WindowText));
    txt_[0]->setPalette(p);
}

void UsrPwd::ChangePassword()
{
    // The password is taken exactly as typed: blanks and apostrophes count.
    QString typed = txt_[1]->text();
    // Compared before the test for empty, so one filled and one empty box count as different; two
    // empty boxes pass here and are caught next.
    if (typed != txt_[2]->text()) {
        Ui::MsgBox(QStringLiteral("两次输入的密码不相同！"));
        return;
    }
    if (typed.isEmpty()) {
        Ui::MsgBox(QStringLiteral("请两次输入密码，再点击【确定】！"));
        return;
    }
    const QString hash = HashPassword(typed);
    // The hash is all that is needed from here on, so the local copy goes before the write.
    WipeString(typed);
    // An empty hash counts as a failure, and the || then skips the write, so no empty password
    // value is stored.
    if (hash.isEmpty() ||
        !RunWrite(Sql::OperatorSetPassword, {hash, App().LedgerId, App().OperatorName}).ok()) {
        Ui::MsgBox(QStringLiteral("连接服务器失败，请重试！"));
        return;
    }
    txt_[1]->clear();
    txt_[2]->clear();
    // Set before accept, so the reply is in place when the caller resumes.
    App().DialogReply = QStringLiteral("OK");
    accept();
}
