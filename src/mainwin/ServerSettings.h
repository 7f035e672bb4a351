#pragma once

#include <QMap>

#include "mainwin/ServerSettingsLogic.h"
#include "platform/Form.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// Where this user's program finds its database: backend, server, database,
// user, password and encryption, written to the user's own deployment file
// (the password to the protected store). Keys a QINGBU_* variable sets are
// shown greyed: the variable wins over the file.
class ServerSettings : public Form {
    Q_OBJECT
public:
    ServerSettings();

    QString helpPage() const override;
    // The values as typed.
    ServerValues typed() const;
    // 测试连接: checks the typed values (not yet saved) and shows the result.
    void TestConnection();
    // 确定: checks, writes and puts the values in force.
    void Save();

protected:
    void onLoad() override;

private:
    QLineEdit *edit(const char *name);
    void lockVariables();
    void showBackend();

    QComboBox *backend_;
    QComboBox *tls_;
    QMap<QString, QWidget *> fields_;  // by [database] key
    QPlainTextEdit *result_;
    ServerValues loaded_;
};

// Opens the window modally from the ledger-management screen.
void ShowServerSettings();

// The server password from the protected store when no file and no variable
// gave one (the start-up and --check-connection call it).
void RecallServerPassword();
