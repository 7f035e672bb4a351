#pragma once

#include <QList>
#include <QString>
#include <optional>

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
    // A column of decreases beside one of increases (the journal's own
    // export): the quantity is the increase less the decrease.
    int decrease = -1;
    bool operator==(const ImportColumns &) const = default;
};

// The columns as the first row names them (时间/日期, the item word or
// 物品/名称, the quantity word or 数量, 增加 and 减少, 备注/说明). Without a
// recognised name the first row is data, and the columns are taken in the
// order item, quantity (, remark) for two or three columns, time, item,
// quantity, remark for four or more.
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

// Earliest and latest years an entry's time may have.
constexpr int ImportFirstYear = 2000;
constexpr int ImportLastYear = 2074;
// A time cell as an entry's time "yyyy-MM-dd hh:mm" (seconds dropped), or ""
// when the text is no date: 2027-01-04, 2027/1/4 9:05, 2027.1.4,
// 2027年1月4日 9:05:30, 2027-01-04T09:05:00.
QString ImportTime(const QString &text);
// A quantity cell: a plain number (sign, digits, one point, an exponent;
// thousands separated by commas), nothing else.
std::optional<double> ImportQuantity(const QString &text);

ImportPlan PlanImport(const ImportTable &table, const ImportColumns &columns, const ImportSettings &settings);

// Why the operator may not store the plan ("" when allowed): increases need
// position 2, decreases position 3, and lines with their own times position 10.
QString ImportRightRefusal(const ImportPlan &plan, const QString &permissions);
