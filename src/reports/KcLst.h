#pragma once

#include <QList>

#include "grid/ReportTable.h"
#include "platform/Form.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class GridList;

// The balance list: the current balance of every item (or of the chosen
// items), optionally only those above, below or equal to a value, with the
// total; export and drill-down into the journal.
class KcLst : public Form {
    Q_OBJECT
public:
    explicit KcLst(QWidget *parent = nullptr);

    // Cmd(0): fills the grid with one statement.
    void RunBalanceList();
    // Statements the last run sent to the server.
    int lastRunStatements() const { return statements_; }
    // The listed items as typed cells, and the heading of an exported or
    // printed copy.
    const ReportTable &table() const { return table_; }
    ReportHeading heading() const;

protected:
    void onLoad() override;
    void onUnload() override;

private:
    void exportTable();
    void drillDown();
    void printTable();
    void showChart(int line);
    // The filters of the last closing under this ledger, and keeping them at
    // this one.
    void restoreFilters();
    void rememberFilters() const;

    QFrame *frm_;
    QLabel *lab1_;
    QLabel *lab2_;
    QComboBox *cmb_;
    QComboBox *cmbGx1_;
    QComboBox *cmbGx2_;
    QLineEdit *txt_;
    QList<QPushButton *> cmd_;
    GridList *lst_;
    QPushButton *cmdWait_;
    QPushButton *cmdPrint_;
    QPushButton *cmdChart_;
    int statements_ = 0;
    CellRows table_;
    QString filter_;
};
