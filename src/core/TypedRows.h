#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

#include "core/Gateway.h"

// Large results read as typed columns instead of a table of texts: numbers as
// doubles, texts in one pool per column, and texts that repeat from row to row
// (operators, items) kept once with a code per row. A million journal rows
// take about a tenth of the memory a table of QStrings takes.

enum class ColumnKind {
    Text,        // every value its own text (ids, times, remarks)
    SharedText,  // few distinct values: each stored once, a code per row
    Number,      // read as a double; null and text without a number give 0
};

class TypedColumn {
public:
    explicit TypedColumn(ColumnKind kind = ColumnKind::Text) : kind_(kind) {}

    ColumnKind kind() const { return kind_; }
    int size() const { return size_; }

    // The text of a row (a Number column gives ""); null reads as "".
    QStringView view(int row) const;
    QString text(int row) const;
    // SharedText: the code of a row, and the distinct texts it indexes.
    int code(int row) const { return int(codes_[size_t(row)]); }
    const QStringList &distinct() const { return distinct_; }
    // Number: the value of a row.
    double number(int row) const { return numbers_[size_t(row)]; }

    void appendUtf8(const char *data, qsizetype size);
    void appendUtf16(const char16_t *data, qsizetype size);
    void appendNumber(double v);
    void appendNull();
    void reserve(int rows);
    void clear();

private:
    void appendCode(QStringView text);

    ColumnKind kind_;
    int size_ = 0;
    // Text: the texts one after another, in blocks that are never moved, so
    // that a million rows grow without copying what came before; a row's
    // text lies in one block.
    struct TextBlock {
        std::unique_ptr<char16_t[]> chars;
        quint32 start = 0;     // where the block begins among all texts
        quint32 capacity = 0;  // chars it holds
        quint32 used = 0;
    };
    char16_t *textSpace(qsizetype size);
    void endText(qsizetype size);
    std::vector<TextBlock> blocks_;
    quint32 textEnd_ = 0;
    std::vector<quint32> ends_;   // Text: where each row's text ends among all texts
    std::vector<quint32> codes_;  // SharedText
    QStringList distinct_;
    QHash<QString, quint32> codeOf_;
    QString lastText_;  // SharedText: consecutive rows often repeat a value
    quint32 lastCode_ = 0;
    // SharedText read as UTF-8: each distinct text's bytes once, found by
    // their hash in an open table (0 empty, else index + 1 into utf8Texts_).
    struct Utf8Text {
        quint32 hash, begin, size, code;
    };
    quint32 utf8Code(const char *data, qsizetype size);
    std::vector<char> utf8Bytes_;
    std::vector<Utf8Text> utf8Texts_;
    std::vector<quint32> utf8Slots_;
    quint32 lastUtf8_ = 0;         // the text of the latest row
    std::vector<double> numbers_;  // Number
};

// The rows of one statement: field names as the server reports them and one
// column per field, of the kinds the caller asked for.
struct TypedRows {
    QStringList names;
    std::vector<TypedColumn> columns;
    int count() const { return columns.empty() ? 0 : columns.front().size(); }
    void clear();
};

// Runs a row-returning statement on the gateway's pooled connection and reads
// its rows straight from the backend's own client library (libpq one row at a
// time, sqlite3_step, ODBC with bound column arrays) into columns of the
// given kinds, one per field. chunk(rows, done) runs after every few
// thousand rows and once at the end (done true), so that a caller can show the
// first rows while the rest arrives; it must not run a statement itself.
//
// Same rules as RunQuery: NotSent for a statement of no kind, the outcome
// of every failure (the connection is then discarded); a field count that
// differs from kinds is a failure. The rows go to rows, not to the result;
// after a failure rows holds what had arrived.
DbResult ReadTypedRows(const QString &sql, const QVariantList &params, const QList<ColumnKind> &kinds,
                       TypedRows &rows, const std::function<void(const TypedRows &, bool done)> &chunk = {});
