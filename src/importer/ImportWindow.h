#pragma once

#include <QString>

#include "importer/ImportPlan.h"
#include "importer/ImportRead.h"
#include "platform/Form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableWidget;

// 导入账目: entries brought in from a CSV file, a workbook or cells pasted
// from a spreadsheet. The window shows the first lines as they will be
// stored and every line that will be refused; 试导入 stores nothing, 导入
// stores all accepted lines in one transaction or none.
class ImportWindow : public Form {
    Q_OBJECT
public:
    explicit ImportWindow(QWidget *parent = nullptr);

    // Reads a file or pasted cells and shows what they make.
    void loadFile(const QString &path);
    void loadPasted(const QString &text);
    // Entries stored while the window was open.
    qint64 stored() const { return stored_; }
    // Lines shown before the rest is only counted.
    static constexpr int PreviewLines = 200;

protected:
    void onLoad() override;
    bool onQueryClose() override;

private:
    void buildControls();
    void chooseFile();
    void pasteCells();
    void showTable(const ImportTable &table, const QString &sourceName);
    void fillColumnBoxes();
    ImportColumns chosenColumns() const;
    // Applies the boxes to the table: the preview, the refusals, the summary.
    void replan();
    void tryImport();
    void runImport();
    // Whether the plan may be stored; says why not.
    bool checkPlan();
    void setRunning(bool on);

    ImportTable table_;
    QString sourceName_;
    ImportPlan plan_;
    bool running_ = false;
    bool cancelRequested_ = false;
    qint64 stored_ = 0;

    QLabel *labSource_ = nullptr;
    QCheckBox *chkHeader_ = nullptr;
    QComboBox *cmbTime_ = nullptr;
    QComboBox *cmbItem_ = nullptr;
    QComboBox *cmbQty_ = nullptr;
    QComboBox *cmbDec_ = nullptr;
    QComboBox *cmbRemark_ = nullptr;
    QLineEdit *txtTime_ = nullptr;
    QTableWidget *lstPreview_ = nullptr;
    QListWidget *lstRefused_ = nullptr;
    QLabel *labSummary_ = nullptr;
    QProgressBar *bar_ = nullptr;
    QPushButton *cmdFile_ = nullptr;
    QPushButton *cmdPaste_ = nullptr;
    QPushButton *cmdTry_ = nullptr;
    QPushButton *cmdImport_ = nullptr;
    QPushButton *cmdCancel_ = nullptr;
    QPushButton *cmdClose_ = nullptr;
};
