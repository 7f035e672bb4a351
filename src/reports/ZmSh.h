#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include "platform/Form.h"
#include "reports/AuditLogic.h"

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class GridList;

// The audit trail "帐目审核": the ledger's entries deleted or corrected in a
// period (by the stamp of their marker), each with what happened to it and,
// for corrections, every replacement up to the live entry; export, and a
// double click on a live replacement opens it in the journal.
class ZmSh : public Form {
    Q_OBJECT
public:
    explicit ZmSh(QWidget *parent = nullptr);

    // Cmd(0): reads the period and the item, fills the grid.
    void RunAudit();
    // Statements the last run sent to the server.
    int lastRunStatements() const { return statements_; }
    // Lines of live replacements in the grid.
    const QList<int> &liveLines() const { return liveLines_; }

protected:
    void onLoad() override;

private:
    void buildControls();
    void exportTable();
    void drillDown(int row);
    void showBanner(const QString &caption);
    void writeEmptyGrid();
    // Reads the removed rows and every replacement they lead to; false when a
    // statement failed.
    bool readChains(const QString &from, const QString &to, const QString &item, QList<Audit::Chain> &chains);

    QFrame *frm_ = nullptr;
    QList<QComboBox *> from_;
    QList<QComboBox *> to_;
    QLabel *lab1_ = nullptr;
    QComboBox *cmbItm_ = nullptr;
    QList<QPushButton *> cmd_;
    GridList *lst_ = nullptr;
    QPushButton *cmdWait_ = nullptr;
    QList<int> liveLines_;
    QHash<int, Audit::Row> rows_;
    int statements_ = 0;
};
