#pragma once

#include "platform/Form.h"

class QLabel;
class QLineEdit;

// The logged-in operator sets a new password for himself.
class UsrPwd : public Form {
    Q_OBJECT
public:
    explicit UsrPwd(QWidget *parent = nullptr);

    // Shows whose password is set: read-only, in the window's background.
    void setOperator(const QString &name);
    void ChangePassword();

protected:
    void onLoad() override;

private:
    QLineEdit *txt_[3] = {};
    QLabel *labZB_ = nullptr;
};
