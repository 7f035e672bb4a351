#pragma once

#include <QStringList>

#include "admin/AdminLogic.h"
#include "platform/Form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// Operators of the open ledger and their permission flags.
class UsrGL : public Form {
    Q_OBJECT
public:
    explicit UsrGL(QWidget *parent = nullptr);

    enum Mode { ViewMode, EditMode, AddMode };

    void LoadOperatorFlags();
    void ApplyPermissionRules();
    void SaveOperator();
    void DeleteOperator();
    void BeginAdd();
    void BeginEdit();
    void CancelMode();

    // The flag string of each list row once read; "" until then.
    const QStringList &flagCache() const { return FlagCache; }

protected:
    void onLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setViewMode();
    void removeRow(int row);
    void selectRow(int row);
    void setEditLook();
    PermissionBoxes boxes() const;
    void setButtonsEnabled(bool on);

    QLabel *labZB_ = nullptr;
    QListWidget *lst_ = nullptr;
    QLineEdit *txt_ = nullptr;
    QCheckBox *chk_[16] = {};  // by position - 1; position 15 has none
    QPushButton *cmd_[4] = {};
    QStringList FlagCache;
    Mode mode_ = ViewMode;
    bool applying_ = false;
};
