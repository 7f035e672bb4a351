/*
 * Runs a query and keeps its answer as typed columns, taking the cells straight from libpq, SQLite
 * or ODBC. ReadTypedRows lays out one empty column per requested kind; the reader for the
 * connection's driver then binds the parameters, checks the column count and appends row by row.
 * Text columns pack their characters into blocks, shared-text columns store codes into a list of
 * distinct texts, and number columns hold doubles. While rows arrive, a ChunkPacer calls the
 * caller back at growing intervals. A reader that fails sets read.failed and leaves the rows added
 * so far in place, without the closing callback.
 */
#include "core/TypedRows.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QStringDecoder>
#include <algorithm>
#include <charconv>
#include <cstring>

#include "core/DriverLimits.h"
#include "core/Gateway.h"
#include "core/PgStatement.h"
#include "core/TextUtil.h"

// After libpq's and ODBC's headers: they define macros Qt's headers clash with.
#include <libpq-fe.h>

// ---- columns ---------------------------------------------------------------------

QStringView TypedColumn::view(int row) const
{
    switch (kind_) {
        case ColumnKind::Text: {
            // Only the end of a text is stored, as an offset into the whole column; it begins
            // where the row before ended. "ab", "", "cde" give the ends 2, 2, 5, so row 2 spans 2
            // to 5.
            const quint32 begin = row == 0 ? 0 : ends_[size_t(row - 1)];
            const quint32 end = ends_[size_t(row)];
            if (end == begin)
                return QStringView(u"", 0);
            // The last block that begins at or before the text.
            const auto b = std::upper_bound(blocks_.begin(), blocks_.end(), begin,
                                            [](quint32 at, const TextBlock &t) { return at < t.start; }) -
                           1;
            // The span is contiguous because textSpace never splits a text over two blocks.
            return QStringView(b->chars.get() + (begin - b->start), qsizetype(end - begin));
        }
        case ColumnKind::SharedText:
            return distinct_.at(int(codes_[size_t(row)]));
        case ColumnKind::Number:
            break;
    }
    // A Number column has no text to point at: the view is null, and text() makes a null string of
    // it.
    return {};
}

QString TypedColumn::text(int row) const
{
    // Handing out the stored string shares its characters; going through view() would copy them
    // for every row.
    if (kind_ == ColumnKind::SharedText)
        return distinct_.at(int(codes_[size_t(row)]));
    return view(row).toString();
}

// Finds the code of a UTF-8 text through an open-addressing hash table. utf8Slots_ holds an index
// into utf8Texts_ plus one, with 0 for a free slot; utf8Texts_ records hash, code and the span of
// the raw bytes in utf8Bytes_.
quint32 TypedColumn::utf8Code(const char *data, qsizetype size)
{
    // Rows in item order repeat the item of the row before.
    if (!utf8Texts_.empty()) {
        const Utf8Text &last = utf8Texts_[lastUtf8_];
        if (last.size == quint32(size) &&
            std::equal(data, data + size, utf8Bytes_.begin() + std::ptrdiff_t(last.begin)))
            return last.code;
    }
    // A hash of the bytes eight at a time (an item name is a word or two);
    // texts met before are found without decoding.
    quint64 x = 0x9E3779B97F4A7C15ull ^ quint64(size);
    // The bytes are copied with memcpy because data need not be aligned for a quint64.
    qsizetype at = 0;
    for (; at + 8 <= size; at += 8) {
        quint64 w;
        std::memcpy(&w, data + at, 8);
        x = (x ^ w) * 0xFF51AFD7ED558CCDull;
        x ^= x >> 32;
    }
    // The last one to seven bytes are padded with zeros. The size in the seed keeps apart texts
    // that pad to the same word.
    if (at < size) {
        quint64 w = 0;
        std::memcpy(&w, data + at, size_t(size - at));
        x = (x ^ w) * 0xC4CEB9FE1A85EC53ull;
        x ^= x >> 29;
    }
    const quint32 h = quint32(x ^ (x >> 32));
    if (utf8Slots_.empty())
        utf8Slots_.assign(64, 0);
    // Linear probing: the mask works because the slot count is a power of two (64, then doubled),
    // and the search ends because at least half of the slots stay free.
    for (size_t mask = utf8Slots_.size() - 1, i = h & mask;; i = (i + 1) & mask) {
        const quint32 slot = utf8Slots_[i];
        if (slot == 0)
            break;
        const Utf8Text &t = utf8Texts_[slot - 1];
        // The hash is only a quick filter; the byte comparison decides, so two texts with the same
        // hash keep their own codes.
        if (t.hash == h && t.size == quint32(size) &&
            std::equal(data, data + size, utf8Bytes_.begin() + std::ptrdiff_t(t.begin))) {
            lastUtf8_ = slot - 1;
            return t.code;
        }
    }
    // A new text for this column, or one met on the UTF-16 path.
    const QString text = QString::fromUtf8(data, size);
    // codeOf_ has the last word on codes. Different bytes can decode to the same text, as invalid
    // sequences become replacement characters; they then get two entries in utf8Texts_ but share
    // one code.
    auto it = codeOf_.constFind(text);
    if (it == codeOf_.constEnd()) {
        // A code is the text's index in distinct_, so the size is read before the append.
        it = codeOf_.insert(text, quint32(distinct_.size()));
        distinct_.append(text);
    }
    lastUtf8_ = quint32(utf8Texts_.size());
    // The span begins at the present end of utf8Bytes_, so this entry must be made before the
    // bytes are added.
    utf8Texts_.push_back({h, quint32(utf8Bytes_.size()), quint32(size), *it});
    utf8Bytes_.insert(utf8Bytes_.end(), data, data + size);
    // Keeps the table at most half full: the 33rd text turns 64 slots into 128. Positions depend
    // on the mask, so every text, the new one included, is placed again from its stored hash.
    if (2 * utf8Texts_.size() > utf8Slots_.size()) {
        utf8Slots_.assign(2 * utf8Slots_.size(), 0);
        for (size_t k = 0; k < utf8Texts_.size(); ++k)
            for (size_t mask = utf8Slots_.size() - 1, i = utf8Texts_[k].hash & mask;; i = (i + 1) & mask)
                if (utf8Slots_[i] == 0) {
                    utf8Slots_[i] = quint32(k + 1);
                    break;
                }
    } else {
        for (size_t mask = utf8Slots_.size() - 1, i = h & mask;; i = (i + 1) & mask)
            if (utf8Slots_[i] == 0) {
                // The entry is already pushed, so the size is its index plus one, the form the
                // slots use.
                utf8Slots_[i] = quint32(utf8Texts_.size());
                break;
            }
    }
    return *it;
}

void TypedColumn::appendCode(QStringView text)
{
    if (!codes_.empty() && text == lastText_) {
        codes_.push_back(lastCode_);
        return;
    }
    const QString t = text.toString();
    auto it = codeOf_.constFind(t);
    if (it == codeOf_.constEnd()) {
        // Same rule as in utf8Code: the code is the index the text is about to take in distinct_.
        it = codeOf_.insert(t, quint32(distinct_.size()));
        distinct_.append(t);
    }
    lastText_ = t;
    lastCode_ = *it;
    codes_.push_back(lastCode_);
}

namespace {
// A block holds this many chars, or one longer text alone.
constexpr quint32 kTextBlock = 1u << 17;
}  // namespace

// Returns room for size units behind the last text without claiming it; endText then claims what
// was really written, and must follow before the next call. A text that does not fit opens a new
// block: with 131000 of 131072 units used, a text of 100 leaves the last 72 unused.
char16_t *TypedColumn::textSpace(qsizetype size)
{
    if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < quint32(size)) {
        TextBlock b;
        b.capacity = std::max(kTextBlock, quint32(size));
        // Left uninitialised: only units counted by endText are ever read back.
        b.chars = std::make_unique_for_overwrite<char16_t[]>(b.capacity);
        // The start counts units written to the column, not capacity, so the unused tail of a
        // block leaves no gap in the offsets that view() searches.
        b.start = textEnd_;
        blocks_.push_back(std::move(b));
    }
    TextBlock &b = blocks_.back();
    return b.chars.get() + b.used;
}

void TypedColumn::endText(qsizetype size)
{
    // An empty text may come before any block exists, when blocks_.back() would be undefined.
    if (size > 0)
        blocks_.back().used += quint32(size);
    textEnd_ += quint32(size);
    ends_.push_back(textEnd_);
}

void TypedColumn::appendUtf16(const char16_t *data, qsizetype size)
{
    switch (kind_) {
        case ColumnKind::Text:
            // An empty text asks for no room, which lets appendNull pass a null pointer.
            if (size > 0)
                std::copy(data, data + size, textSpace(size));
            endText(size);
            break;
        case ColumnKind::SharedText:
            appendCode(QStringView(data, size));
            break;
        case ColumnKind::Number:
            appendNumber(NumericValue(QString(reinterpret_cast<const QChar *>(data), size)));
            // appendNumber has already counted the row; falling through to ++size_ would count it
            // twice.
            return;
    }
    ++size_;
}

void TypedColumn::appendUtf8(const char *data, qsizetype size)
{
    if (kind_ == ColumnKind::Number) {
        // The server's own number text ("12.5", "-3", "1e-05"); anything
        // else goes through the program's one numeric reading.
        double v = 0;
        // Accepted only if the whole text was consumed: "12.5" is, while "+5" or " 5" goes on to
        // NumericValue, which takes a leading sign or blanks.
        const auto [end, ec] = std::from_chars(data, data + size, v);
        if (ec != std::errc() || end != data + size)
            v = NumericValue(QString::fromUtf8(data, size));
        appendNumber(v);
        return;
    }
    if (kind_ == ColumnKind::SharedText) {
        codes_.push_back(utf8Code(data, size));
        ++size_;
        return;
    }
    // Decoded straight into the block: never more UTF-16 units than bytes.
    if (size == 0) {
        endText(0);
        ++size_;
        return;
    }
    char16_t *out = textSpace(size);
    qsizetype i = 0;
    // The ASCII start is widened unit by unit, so a plain ASCII text never needs the decoder.
    while (i < size && uchar(data[i]) < 0x80) {
        out[i] = char16_t(uchar(data[i]));
        ++i;
    }
    if (i < size) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QChar *end =
            utf8.appendToBuffer(reinterpret_cast<QChar *>(out + i), QByteArrayView(data + i, size - i));
        // Measured from out, not from where decoding began, so the ASCII start is included.
        i = end - reinterpret_cast<const QChar *>(out);
    }
    // Claims the units written, not the bytes reserved: "ab中" is 5 bytes but 3 units, and the next
    // text starts right behind them.
    endText(i);
    ++size_;
}

// In a column of another kind the number is kept as its NumStr text, so 2.50 is added as "2.5".
void TypedColumn::appendNumber(double v)
{
    if (kind_ != ColumnKind::Number) {
        const QString t = NumStr(v);
        appendUtf16(reinterpret_cast<const char16_t *>(t.utf16()), t.size());
        return;
    }
    numbers_.push_back(v);
    ++size_;
}

// Null is passed on as 0 or as an empty text, so the column does not record that the cell was
// null.
void TypedColumn::appendNull()
{
    if (kind_ == ColumnKind::Number)
        appendNumber(0);
    else
        appendUtf16(nullptr, 0);
}

// Makes room for the per-row entries only; character blocks and the list of distinct texts still
// grow as needed.
void TypedColumn::reserve(int rows)
{
    switch (kind_) {
        case ColumnKind::Text:
            ends_.reserve(size_t(rows));
            break;
        case ColumnKind::SharedText:
            codes_.reserve(size_t(rows));
            break;
        case ColumnKind::Number:
            numbers_.reserve(size_t(rows));
            break;
    }
}

// Replacing the whole column resets blocks, hash table and remembered last text together. Views
// taken from a Text column before this point to freed memory.
void TypedColumn::clear()
{
    *this = TypedColumn(kind_);
}

// The columns go together with their kinds; Prepare has to add them again before a reader can run.
void TypedRows::clear()
{
    names.clear();
    columns.clear();
}

namespace {

using Chunk = std::function<void(const TypedRows &, bool done)>;

// Hands the rows over in growing steps: the first few arrive at once, later
// ones in larger blocks, so that a caller shows a screenful early and is not
// called for every row.
class ChunkPacer {
public:
    // Keeps references only: the rows and the callback must outlive the pacer.
    ChunkPacer(const TypedRows &rows, const Chunk &chunk) : rows_(rows), chunk_(chunk) {}
    // To be called once all cells of a row are in, so that the callback sees columns of equal
    // length. It fires after 64 rows, then after 128 more (192 in all), then 256 more, up to steps
    // of 16384, and passes all rows so far, not just the new ones.
    void rowAdded()
    {
        if (!chunk_ || ++pending_ < step_)
            return;
        pending_ = 0;
        step_ = std::min(step_ * 2, 16384);
        chunk_(rows_, false);
    }
    // Runs even with no rows or none since the last step. The readers call it on success only, so
    // done == true marks a complete answer.
    void done()
    {
        if (chunk_)
            chunk_(rows_, true);
    }

private:
    const TypedRows &rows_;
    const Chunk &chunk_;
    int pending_ = 0;
    int step_ = 64;
};

// The readers take the expected number of fields from the columns laid out here.
void Prepare(TypedRows &rows, const QList<ColumnKind> &kinds)
{
    rows.clear();
    for (ColumnKind k : kinds)
        rows.columns.emplace_back(k);
}

// ---- PostgreSQL: libpq, rows as they arrive ---------------------------------------------

QString ReadPostgres(PGconn *conn, const QString &sql, const QVariantList &params, TypedRows &rows,
                     const Chunk &chunk, NativeRead &read)
{
    const int fields = int(rows.columns.size());
    ChunkPacer pacer(rows, chunk);
    int n = 0;
    const PgAnswer a = PgReadRows(
        conn, sql, params, read.deadlineMs,
        [&](const PGresult *block) {
            // A result with another number of fields than the kinds asked for cannot be stored, so
            // the block is refused before any cell is appended.
            if (PQnfields(block) != fields)
                return false;
            const int count = PQntuples(block);
            for (int r = 0; r < count; ++r) {
                for (int i = 0; i < fields; ++i) {
                    TypedColumn &c = rows.columns[size_t(i)];
                    if (PQgetisnull(block, r, i))
                        c.appendNull();
                    else
                        c.appendUtf8(PQgetvalue(block, r, i), PQgetlength(block, r, i));
                }
                ++n;
                pacer.rowAdded();
            }
            return true;
        },
        read.firstAnswerMs);
    // Names are known here only after the last row, so callbacks made during the read find
    // rows.names empty; the SQLite and ODBC readers fill it before the first row.
    rows.names = a.names;
    if (!a.ok) {
        read.failed = true;
        read.noAnswer = !a.answered;
        read.outcome = a.outcome;
        read.error = a.error;
        return {};
    }
    pacer.done();
    return QString::number(n);
}

// ---- SQLite: the step loop -------------------------------------------------------

QString ReadSqlite(sqlite3 *db, const QString &sql, const QVariantList &params, TypedRows &rows,
                   const Chunk &chunk, NativeRead &read)
{
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    // SQLite reports success with a null statement for an empty or comment-only text, hence the
    // second test.
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK || !stmt) {
        // The message is copied before finalizing, as a later SQLite call may overwrite it.
        read.error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        read.failed = true;
        return {};
    }
    // Releases the statement on every return below.
    struct Finalize {
        sqlite3_stmt *s;
        ~Finalize() { sqlite3_finalize(s); }
    } finalize{stmt};
    int k = 1;
    for (const QVariant &p : params) {
        int rc = SQLITE_OK;
        // A null string is bound as empty text, not as NULL; other null or invalid values become
        // NULL.
        if (!p.isValid() || (p.isNull() && p.typeId() != QMetaType::QString))
            rc = sqlite3_bind_null(stmt, k);
        else if (p.typeId() == QMetaType::Double || p.typeId() == QMetaType::Float)
            rc = sqlite3_bind_double(stmt, k, p.toDouble());
        else if (p.typeId() == QMetaType::Int || p.typeId() == QMetaType::LongLong)
            rc = sqlite3_bind_int64(stmt, k, p.toLongLong());
        else {
            const QByteArray v = p.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite take its own copy, since v is gone at the end of this
            // block.
            rc = sqlite3_bind_text(stmt, k, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) {
            read.failed = true;
            return {};
        }
        ++k;
    }
    const int fields = int(rows.columns.size());
    if (sqlite3_column_count(stmt) != fields) {
        read.failed = true;
        return {};
    }
    for (int i = 0; i < fields; ++i)
        rows.names << QString::fromUtf8(sqlite3_column_name(stmt, i));
    ChunkPacer pacer(rows, chunk);
    int n = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int i = 0; i < fields; ++i) {
            TypedColumn &c = rows.columns[size_t(i)];
            // SQLite types belong to values, not columns: a number column may meet a text, which
            // then falls through to appendUtf8 and is read as a number there.
            if (c.kind() == ColumnKind::Number) {
                const int type = sqlite3_column_type(stmt, i);
                if (type == SQLITE_FLOAT || type == SQLITE_INTEGER) {
                    c.appendNumber(sqlite3_column_double(stmt, i));
                    continue;
                }
                if (type == SQLITE_NULL) {
                    c.appendNull();
                    continue;
                }
            }
            // Null gives no text at all.
            const char *v = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
            // The length is asked after sqlite3_column_text, so it is the UTF-8 length of that
            // very text. A REAL in a text column keeps SQLite's spelling, "10.0", where NumStr
            // would give "10".
            if (v)
                c.appendUtf8(v, sqlite3_column_bytes(stmt, i));
            else
                c.appendNull();
        }
        ++n;
        pacer.rowAdded();
    }
    // The loop also ends on an error, so only SQLITE_DONE makes the answer complete.
    if (rc != SQLITE_DONE) {
        read.failed = true;
        return {};
    }
    pacer.done();
    return QString::number(n);
}

// ---- ODBC: bound column arrays -----------------------------------------------------

bool Ok(SQLRETURN rc)
{
    // SQL_SUCCESS_WITH_INFO also covers cut text, so code that reads texts has to check the
    // lengths itself.
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// Rows per fetch when the columns can be bound.
constexpr SQLULEN kOdbcRows = 256;
// Texts longer than this (in characters) are read one row at a time.
constexpr SQLULEN kOdbcBoundChars = 4000;

// Buffers the driver fills for one column, a block of rows at a time. Either text or numbers is
// used, depending on the column's kind; lengths holds bytes or SQL_NULL_DATA per row. Once bound,
// the vectors must not be resized, as the driver keeps their addresses.
struct OdbcColumn {
    SQLULEN chars = 0;
    std::vector<SQLWCHAR> text;  // kOdbcRows buffers of (2 * chars + 1) units
    std::vector<double> numbers;
    std::vector<SQLLEN> lengths;
};

// Reads the current row with SQLGetData, in rising column order as ODBC drivers may require. On
// false the row may be half appended, so the caller has to give up the read.
bool OdbcGetRow(SQLHSTMT stmt, TypedRows &rows)
{
    for (size_t i = 0; i < rows.columns.size(); ++i) {
        TypedColumn &c = rows.columns[i];
        const SQLUSMALLINT col = SQLUSMALLINT(i + 1);
        SQLLEN len = 0;
        if (c.kind() == ColumnKind::Number) {
            double v = 0;
            if (!Ok(SQLGetData(stmt, col, SQL_C_DOUBLE, &v, sizeof v, &len)))
                return false;
            len == SQL_NULL_DATA ? c.appendNull() : c.appendNumber(v);
            continue;
        }
        std::u16string value;
        SQLWCHAR buf[1024];
        // Each call continues where the last one stopped, and len tells what was left before it. A
        // text of 2500 units comes as 1023, 1023 and 454, with len at 5000, 2954 and 908 bytes.
        for (;;) {
            const SQLRETURN rc = SQLGetData(stmt, col, SQL_C_WCHAR, buf, sizeof buf, &len);
            if (rc == SQL_NO_DATA)
                break;
            if (!Ok(rc))
                return false;
            if (len == SQL_NULL_DATA)
                break;
            // One unit of the buffer goes to the terminator and is not part of the text.
            const SQLLEN room = SQLLEN(sizeof buf - sizeof(SQLWCHAR));
            const SQLLEN got = (len == SQL_NO_TOTAL || len > room) ? room : len;
            value.append(reinterpret_cast<const char16_t *>(buf), size_t(got) / sizeof(SQLWCHAR));
            if (rc == SQL_SUCCESS)
                break;
        }
        if (len == SQL_NULL_DATA)
            c.appendNull();
        else
            c.appendUtf16(value.data(), qsizetype(value.size()));
    }
    return true;
}

QString ReadOdbc(SQLHDBC dbc, const QString &sql, const QVariantList &params, TypedRows &rows,
                 const Chunk &chunk, NativeRead &read)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt))) {
        read.failed = true;
        return {};
    }
    // Closes the cursor and frees the handle on every return below.
    struct Free {
        SQLHSTMT s;
        ~Free()
        {
            SQLFreeStmt(s, SQL_CLOSE);
            SQLFreeHandle(SQL_HANDLE_STMT, s);
        }
    } free{stmt};
    auto fail = [&]() -> QString {
        read.failed = true;
        return {};
    };
    LimitOdbcStatement(stmt, read.deadlineMs);
    // A copy, because SQLPrepareW takes a pointer to non-const characters.
    std::u16string text(reinterpret_cast<const char16_t *>(sql.utf16()), size_t(sql.size()));
    if (!Ok(SQLPrepareW(stmt, reinterpret_cast<SQLWCHAR *>(text.data()), SQLINTEGER(text.size()))))
        return fail();

    // Bound values must stay where they are until the statement ran.
    std::vector<std::u16string> strings(size_t(params.size()));
    // Sized once before the loop: growing them while binding would move elements whose addresses
    // the driver already holds.
    std::vector<double> doubles(size_t(params.size()));
    std::vector<SQLLEN> ind(size_t(params.size()));
    for (qsizetype k = 0; k < params.size(); ++k) {
        const QVariant &p = params.at(k);
        const SQLUSMALLINT no = SQLUSMALLINT(k + 1);
        const size_t i = size_t(k);
        SQLRETURN rc;
        if (p.typeId() == QMetaType::Double || p.typeId() == QMetaType::Float) {
            doubles[i] = p.toDouble();
            ind[i] = 0;
            rc = SQLBindParameter(stmt, no, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &doubles[i], 0,
                                  &ind[i]);
        } else {
            // The same null rule as in ReadSqlite. Integers also take this path and are sent as
            // their text.
            const bool null = !p.isValid() || (p.isNull() && p.typeId() != QMetaType::QString);
            const QString s = p.toString();
            strings[i].assign(reinterpret_cast<const char16_t *>(s.utf16()), size_t(s.size()));
            // The indicator is a length in bytes, not characters.
            ind[i] = null ? SQL_NULL_DATA : SQLLEN(strings[i].size() * sizeof(SQLWCHAR));
            // The declared size is at least 1, since an empty text would otherwise announce a
            // parameter of size 0.
            rc = SQLBindParameter(stmt, no, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                                  std::max<SQLULEN>(1, strings[i].size()), 0, strings[i].data(),
                                  SQLLEN(strings[i].size() * sizeof(SQLWCHAR)), &ind[i]);
        }
        if (!Ok(rc))
            return fail();
    }
    if (!Ok(SQLExecute(stmt)))
        return fail();

    SQLSMALLINT count = 0;
    if (!Ok(SQLNumResultCols(stmt, &count)) || count != SQLSMALLINT(rows.columns.size()))
        return fail();
    std::vector<OdbcColumn> cols(static_cast<size_t>(count));
    bool bindable = true;
    for (SQLSMALLINT i = 0; i < count; ++i) {
        SQLWCHAR name[256];
        SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        if (!Ok(SQLDescribeColW(stmt, SQLUSMALLINT(i + 1), name, 255, &nameLen, &type, &size, &digits,
                                &nullable)))
            return fail();
        rows.names << QString::fromUtf16(reinterpret_cast<const char16_t *>(name),
                                         std::min<qsizetype>(nameLen, 255));
        cols[size_t(i)].chars = size;
        // Size 0 means the driver gives no limit. One such or overlong text column sends the whole
        // result through the row-by-row path; at the limit of 4000 characters a bound column
        // already takes 256 * 8001 units, about 4 MB.
        if (rows.columns[size_t(i)].kind() != ColumnKind::Number && (size == 0 || size > kOdbcBoundChars))
            bindable = false;
    }

    ChunkPacer pacer(rows, chunk);
    int n = 0;
    SQLULEN fetched = 0;
    std::vector<SQLUSMALLINT> status(kOdbcRows);
    if (bindable)
        bindable = Ok(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, SQLPOINTER(SQL_BIND_BY_COLUMN), 0)) &&
                   Ok(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, SQLPOINTER(kOdbcRows), 0)) &&
                   Ok(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0)) &&
                   Ok(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0));
    if (bindable) {
        for (SQLSMALLINT i = 0; i < count && bindable; ++i) {
            OdbcColumn &c = cols[size_t(i)];
            c.lengths.resize(kOdbcRows);
            if (rows.columns[size_t(i)].kind() == ColumnKind::Number) {
                c.numbers.resize(kOdbcRows);
                bindable = Ok(SQLBindCol(stmt, SQLUSMALLINT(i + 1), SQL_C_DOUBLE, c.numbers.data(),
                                         sizeof(double), c.lengths.data()));
            } else {
                // Room for characters outside the BMP too (two units each).
                const SQLULEN units = 2 * c.chars + 1;
                c.text.resize(kOdbcRows * units);
                bindable = Ok(SQLBindCol(stmt, SQLUSMALLINT(i + 1), SQL_C_WCHAR, c.text.data(),
                                         SQLLEN(units * sizeof(SQLWCHAR)), c.lengths.data()));
            }
        }
        if (!bindable) {
            // Some driver took the block settings but not the bindings: start
            // over is not possible on this cursor.
            return fail();
        }
        // The driver writes fetched and status anew for each block: 600 rows arrive as 256, 256
        // and 88.
        for (;;) {
            const SQLRETURN rc = SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0);
            if (rc == SQL_NO_DATA)
                break;
            if (!Ok(rc))
                return fail();
            for (SQLULEN r = 0; r < fetched; ++r) {
                if (status[r] != SQL_ROW_SUCCESS && status[r] != SQL_ROW_SUCCESS_WITH_INFO)
                    continue;
                for (SQLSMALLINT i = 0; i < count; ++i) {
                    OdbcColumn &c = cols[size_t(i)];
                    TypedColumn &t = rows.columns[size_t(i)];
                    const SQLLEN len = c.lengths[r];
                    if (len == SQL_NULL_DATA) {
                        t.appendNull();
                    } else if (t.kind() == ColumnKind::Number) {
                        t.appendNumber(c.numbers[r]);
                    } else {
                        // Must match the size used in binding, as it is also the stride between
                        // rows. For 10 characters it is 21 units or 42 bytes: 40 bytes of text fit
                        // beside the terminator, while 42 or more mean a cut. A negative length,
                        // unknown to the driver, is refused as well.
                        const SQLULEN units = 2 * c.chars + 1;
                        if (len < 0 || SQLULEN(len) >= units * sizeof(SQLWCHAR))
                            return fail();  // cut: never show a shortened text
                        t.appendUtf16(reinterpret_cast<const char16_t *>(c.text.data() + r * units),
                                      qsizetype(size_t(len) / sizeof(SQLWCHAR)));
                    }
                }
                ++n;
                pacer.rowAdded();
            }
        }
    } else {
        for (;;) {
            const SQLRETURN rc = SQLFetch(stmt);
            if (rc == SQL_NO_DATA)
                break;
            if (!Ok(rc) || !OdbcGetRow(stmt, rows))
                return fail();
            ++n;
            pacer.rowAdded();
        }
    }
    pacer.done();
    return QString::number(n);
}

}  // namespace

DbResult ReadTypedRows(const QString &sql, const QVariantList &params, const QList<ColumnKind> &kinds,
                       TypedRows &rows, const Chunk &chunk)
{
    Prepare(rows, kinds);
    return WithPooledConnection(sql, [&](QSqlDatabase &db, const QString &text, NativeRead &read) {
        // PostgreSQL is read over its libpq connection, bypassing the Qt driver handle used below.
        if (read.pg) {
            (void)ReadPostgres(read.pg, text, params, rows, chunk, read);
            return;
        }
        const QVariant h = db.driver()->handle();
        // The variant holds the native handle itself, so its data is the address of a pointer; one
        // dereference yields it for either driver without naming the type.
        void *handle = h.isValid() && h.data() ? *static_cast<void *const *>(h.constData()) : nullptr;
        if (!handle) {
            read.failed = true;
            return;
        }
        // The readers' row count is the same as rows.count().
        const QString driver = db.driverName();
        // The driver name decides what the untyped handle is cast to, so name and reader must stay
        // paired; any other driver counts as failed.
        if (driver == QLatin1String("QSQLITE"))
            (void)ReadSqlite(static_cast<sqlite3 *>(handle), text, params, rows, chunk, read);
        else if (driver == QLatin1String("QODBC"))
            (void)ReadOdbc(static_cast<SQLHDBC>(handle), text, params, rows, chunk, read);
        else
            read.failed = true;
    });
}
