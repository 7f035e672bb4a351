#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <vector>

#include "grid/Grid.h"

class QIODevice;

// The CSV a grid window exports: which of its lines, each turned into fields,
// written in GBK. No widgets here: the window's export command (GridExport.h)
// asks for the file and moves the selection.

// One line of the CSV, already transformed (bars turned into ",", runs of
// spaces collapsed where the window's rule says so), and the list index it
// comes from; select says whether the export selects that line before writing.
struct GridCsvLine {
    int index;
    QString text;
    bool select;
};
// One field of a CSV line as written: a text cell (item, remark, operator,
// time, captions; never a number) starting with "=", "+", "-", "@", a tab or
// CR gets a leading "'", so that a spreadsheet does not evaluate it; a field
// holding '"', ",", CR or LF is enclosed in '"' with every '"' doubled.
// Every CSV the program writes builds its fields here.
QString CsvField(const QString &text, bool textCell);
// The lines a window exports, in order. ids is used by the journal only.
QList<GridCsvLine> GridCsvLines(GridLayout layout, const QStringList &lines, const QStringList &ids);
// The same one line at a time, composed as it is reached: visit(index, text,
// select) for each line written; visiting stops when it returns false.
bool ForEachGridCsvLine(GridLayout layout, const GridLines &lines,
                        const std::function<bool(int index, const QString &text, bool select)> &visit);

// The CSV field one cell becomes: cell is its text before the bar (a
// remark: its text), blanks collapsed to one when collapse is set, then
// CsvField, as a text cell unless it holds a number in a number column of
// the layout. Caching the field of a cell that repeats gives the same line.
QString GridCsvField(QStringView cell, GridLayout layout, int column, bool collapse);

// The bytes of a CSV in GBK (code page 936): what the whole text encoded at
// once would give, a character GBK cannot hold as "?". GBK gives each
// character its own code, so each is looked up once and then copied.
class GbkCsv {
public:
    GbkCsv();
    void append(QStringView text);
    void appendEncoded(const QByteArray &gbk) { bytes_.append(gbk); }
    void appendAscii(char c) { bytes_.append(c); }
    // text encoded, for a field kept to be appended again.
    QByteArray encoded(QStringView text);

    // Shortcuts for the common plain case; false (nothing appended) leaves
    // the field to GridCsvField.
    // The field of text as a text cell of width w: printable ASCII without
    // '"', ',' or two blanks in a row, not starting as a formula would, and
    // narrower than w (so one blank of filling follows).
    bool appendPlainCell(QStringView text, int w);
    // The field of text after the last bar (the remark): no '"', ',', line
    // break, bar or two blanks in a row, not starting as a formula would.
    bool appendPlainField(QStringView text);
    // The field of a number cell: NumStr(value) within its filling.
    bool appendNumberCell(double value);
    QByteArray &bytes() { return bytes_; }

private:
    void appendSlow(QStringView text);

    // Per UTF-16 unit of the BMP: 0 not yet met, else the byte count in the
    // high half and the bytes in the low half.
    std::vector<quint32> codes_;
    QByteArray bytes_;
};

// Writes the CSV lines of the grid to out in GBK (code page 936), no BOM, each
// line followed by CR LF; a character GBK cannot hold becomes "?".
// beforeLine(index) runs before each line whose select flag is set.
// Returns false on a write error and sets *error to the device's error text.
bool ExportGridCsv(QIODevice &out, GridLayout layout, const QStringList &lines, const QStringList &ids,
                   QString *error = nullptr, const std::function<void(int)> &beforeLine = {});
bool ExportGridCsv(QIODevice &out, GridLayout layout, const GridLines &lines, QString *error = nullptr,
                   const std::function<void(int)> &beforeLine = {});
// The same to a file opened for appending (created when missing).
bool ExportGridCsvFile(const QString &path, GridLayout layout, const QStringList &lines,
                       const QStringList &ids, QString *error = nullptr,
                       const std::function<void(int)> &beforeLine = {});
bool ExportGridCsvFile(const QString &path, GridLayout layout, const GridLines &lines,
                       QString *error = nullptr, const std::function<void(int)> &beforeLine = {});
// The last line the export selects, -1 for none.
int GridCsvLastSelected(GridLayout layout, const GridLines &lines);
