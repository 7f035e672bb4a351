#pragma once

#include "core/Gateway.h"
#include "platform/Form.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// Ledger settings: the contact step that attaches or starts registering a
// ledger, the name step and the type step, one frame each.
class ZbTyp : public Form {
    Q_OBJECT
public:
    explicit ZbTyp(QWidget *parent = nullptr);

    // 1 while renaming: the name step then closes the window.
    int RenameMode = 0;

    // Makes frame 0 (contact), 1 (name) or 2 (type) the visible one.
    void showStep(int frame);
    void setContact(const QString &ledgerId);
    void setLedgerName(const QString &name);

    void ConfirmContact();
    // Brings in a ledger exported to a file and attaches it.
    void ImportLedgerFile();
    void ConfirmName();
    void ConfirmType();

protected:
    void onLoad() override;

private:
    QFrame *makeFrame(int index);
    // An existing ledger goes to the main window's list under its name and
    // the window closes with "OK".
    void attach(const QString &ledgerId, const QString &name);
    // The ledger's name row, when it exists.
    DbResult testExistence(const QString &ledgerId);
    enum class Taken { No, Yes, Unknown };
    // Of an id the existence test did not find: whether another shop holds
    // it (PostgreSQL only; Unknown when the server could not be asked).
    Taken takenElsewhere(const QString &ledgerId);

    QFrame *frm_[3] = {};
    QLabel *labInfo_[2] = {};
    QLabel *labLocal_ = nullptr;
    QComboBox *cmbLX_ = nullptr;
    QLineEdit *txtZbID_ = nullptr;
    QLineEdit *txtZbNm_ = nullptr;
    QRadioButton *opt_[5] = {};
    QLineEdit *txt_[2] = {};
    QString nameHint_;
    bool IsNew = false;
};
