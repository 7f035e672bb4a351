#pragma once

#include <QList>
#include <QString>
#include <memory>

#include "core/LedgerContext.h"
#include "grid/GridList.h"
#include "journal/JournalTable.h"
#include "platform/Form.h"

namespace Journal {
class Entries;
}
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QFrame;
class PeriodCalendar;
class QuickPeriods;

// The journal window: lists the ledger's entries with filters, orders, running
// balances and totals, and starts backfills, corrections and deletions.
class MxLst : public Form {
    Q_OBJECT
public:
    explicit MxLst(QWidget *parent = nullptr);

    // Reads the filter controls, runs the journal statement and fills the list.
    // Loads the window first when it was not loaded yet.
    void QueryAll();

    // Whether the grid shows the running-balance column.
    bool balanceMode() const { return balanceMode_; }
    GridLayout layout() const { return balanceMode_ ? GridLayout::JournalBalance : GridLayout::Journal; }

    // Statements the last query sent to the server.
    int lastQueryStatements() const { return statements_; }

    GridList *list() const { return lst_; }
    // The typed entries behind the listed lines (null before a query with
    // rows): for exports and prints that want the values, not the texts.
    std::shared_ptr<const Journal::Entries> entries() const { return entries_; }
    QComboBox *itemCombo() const { return cmbItm_; }
    // The period the boxes show, and setting it (box by box; a part the boxes
    // do not hold stays as it was). The years the boxes offer.
    Period period() const;
    void setPeriod(const Period &p);
    QStringList years() const;
    // The period the window opens with when it remembers none: the first
    // minute of the month to the last minute of today.
    Period defaultPeriod() const;
    // A drill-down from another window: the entries of one item in a period,
    // all of them (item equal, both directions, no remark, every operator),
    // over whatever the window remembered; the order stays. Such an opening
    // is not remembered when the window closes.
    void drillTo(const QString &item, const Period &p);
    QPushButton *command(int i) const { return cmd_.value(i); }
    // The listed entries as typed cells, and the heading of an exported or
    // printed copy (ledger, title, the period and filters of the last query).
    const JournalTable &table() const { return table_; }
    ReportHeading heading() const;

protected:
    void onLoad() override;
    void onUnload() override;

private:
    void buildControls();
    // The period and filters of the last closing under this ledger, and
    // keeping them at this one.
    void restoreFilters();
    void rememberFilters();
    void onCommand(int index);
    // The id of the selected entry line, "" (after the message) when the
    // selected line is no entry line.
    QString selectedEntryId(const QString &refusal);
    void showBanner(const QString &caption);
    void hideBanner();
    void exportCsv();
    // 导入账目: entries from a file or pasted cells; the list is read again
    // when any were stored.
    void importEntries();
    void backfill();
    void correct();
    void deleteSelected();
    void deleteListed();
    QList<QWidget *> rowCommands() const;
    void printTable();
    // The item of the entry on line, "" for any other line.
    QString itemOfLine(int line) const;
    // The chart of the selected entry's item, a message on any other line.
    void showChart();

    QPushButton *cmdImport_ = nullptr;
    QList<QComboBox *> from_;
    QList<QComboBox *> to_;
    QLabel *lab1_ = nullptr;
    QComboBox *cmbGx1_ = nullptr;
    QComboBox *cmbItm_ = nullptr;
    QComboBox *cmbSl_ = nullptr;
    QLineEdit *txtBz_ = nullptr;
    QComboBox *cmbUsr_ = nullptr;
    QComboBox *cmbSort_ = nullptr;
    QList<QPushButton *> cmd_;
    GridList *lst_ = nullptr;
    QPushButton *cmdWait_ = nullptr;
    QFrame *frm_ = nullptr;
    std::shared_ptr<const Journal::Entries> entries_;
    bool balanceMode_ = true;
    int statements_ = 0;
    JournalTable table_;
    QPushButton *cmdPrint_ = nullptr;
    QPushButton *cmdChart_ = nullptr;
    QString listedFrom_;
    QString listedTo_;
    QString period_;
    bool remembering_ = true;
};
