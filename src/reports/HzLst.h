#pragma once

#include <QList>

#include "grid/ReportTable.h"
#include "platform/Form.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class GridList;

// The summary: opening, increase, decrease and closing of every item (or of
// the chosen items) for a period, with totals; export and drill-down into the
// journal.
class HzLst : public Form {
    Q_OBJECT
public:
    explicit HzLst(QWidget *parent = nullptr);

    // Cmd(0): fills the grid for the chosen period and items.
    void RunSummary();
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
    void hideBanner();
    // Reads the ledger's items into the item chooser; false when the read failed.
    bool loadItems();
    // The period and filters of the last closing under this ledger, and
    // keeping them at this one.
    void restoreFilters();
    void rememberFilters() const;

    QFrame *frm_;
    QLabel *label2_;
    QList<QLabel *> label1_;
    QList<QComboBox *> cmb_;
    QList<QComboBox *> cmb2_;
    QLabel *lab1_;
    QComboBox *cmbItm_;
    QComboBox *cmbGx1_;
    QCheckBox *chk_;
    QList<QPushButton *> cmd_;
    GridList *lst_;
    QPushButton *cmdWait_;
    QPushButton *cmdPrint_;
    QComboBox *cmbTmp_;
    int statements_ = 0;
    CellRows table_;
    QString period_;
    // Whether the item chooser holds the ledger's items (its read may have failed).
    bool itemsRead_ = false;
};
