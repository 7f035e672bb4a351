#pragma once

#include <QList>
#include <QString>

#include "core/EntryRow.h"
#include "importer/ImportRead.h"

// Which lines of a table read in become entries, and how: the columns chosen
// for time, item, quantity and remark, and every line refused with its reason.

struct ImportColumns {
    bool header = true;  // the first row names the columns and is not an entry
    int time = -1;       // column index, -1 for none
    int item = -1;
    int quantity = -1;
    int remark = -1;
    bool operator==(const ImportColumns &) const = default;
};

// The columns as the first row names them (时间/日期, the item word or
// 物品/名称, the quantity word or 数量, 备注/说明). Without a recognised
// name the first row is data, and the columns are taken in the order
// item, quantity when two, time, item, quantity, remark when four.
ImportColumns GuessColumns(const ImportTable &table, const QString &itemWord, const QString &qtyWord);

struct ImportSettings {
    QString ledger;
    QString user;
    QString itemWord;   // the ledger's word for item ("物品")
    QString fixedTime;  // "yyyy-MM-dd hh:mm", the time of every line without a time column
    QString fileName;   // without a remark column the remark is "导入" + this
};

struct ImportRefusal {
    int line = 0;
    QString reason;
    bool operator==(const ImportRefusal &) const = default;
};

struct ImportPlan {
    QList<EntryRow> rows;  // accepted, in the table's order; ids still to be drawn
    QList<int> rowLines;   // the line of each accepted row
    QList<ImportRefusal> refused;
    bool increases = false;  // some row adds, some takes away
    bool decreases = false;
};

ImportPlan PlanImport(const ImportTable &table, const ImportColumns &columns, const ImportSettings &settings);

// Why the operator may not store the plan ("" when allowed): increases need
// position 2, decreases position 3, and lines with their own times position 10.
QString ImportRightRefusal(const ImportPlan &plan, const QString &permissions);
