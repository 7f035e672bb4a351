// The first worksheet of an .xlsx workbook as a table of texts.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>
#include <QXmlStreamReader>
#include <thread>
#include <vector>

#include "importer/ImportRead.h"
#include "importer/ImportRefusals.h"
#include "importer/SheetValues.h"
#include "importer/ZipParts.h"

using namespace Qt::StringLiterals;

namespace {

// The largest column a spreadsheet has (XFD), and the most cells a table may
// hold once its rows are filled out to the same width.
constexpr int kMaxColumns = 16384;
constexpr qint64 kMaxCells = 20000000;
// A large sheet is read in pieces of at least this size, one a thread.
constexpr qsizetype kPieceBytes = 2 * 1024 * 1024;
constexpr int kMaxThreads = 4;

struct Relationship {
    QString type;
    QString target;  // the part's name in the archive
};

bool TypeIs(const QString &type, QLatin1StringView last)
{
    return type.endsWith(u'/' + last);
}

// The part a relationship of `source` points at: targets are relative to the
// source's folder or, starting with "/", to the archive's root.
QString ResolveTarget(const QString &source, const QString &target)
{
    if (target.startsWith(u'/'))
        return QDir::cleanPath(target.mid(1));
    const qsizetype slash = source.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QString() : source.left(slash + 1);
    return QDir::cleanPath(folder + target);
}

// The relationships part of `source` ("xl/workbook.xml" ->
// "xl/_rels/workbook.xml.rels").
QString RelsOf(const QString &source)
{
    const qsizetype slash = source.lastIndexOf(u'/');
    return source.left(slash + 1) + u"_rels/"_s + source.mid(slash + 1) + u".rels"_s;
}

// The next token; false at the end or on an error. A workbook never
// declares a document type: one that does is refused rather than have its
// entities expanded.
bool Next(QXmlStreamReader &x)
{
    if (x.readNext() == QXmlStreamReader::DTD)
        x.raiseError(u"DTD"_s);
    return !x.atEnd() && !x.hasError();
}

bool ParseRelationships(const QByteArray &xml, const QString &source, QHash<QString, Relationship> *out)
{
    QXmlStreamReader x(xml);
    while (Next(x)) {
        if (x.isStartElement() && x.name() == "Relationship"_L1) {
            const QXmlStreamAttributes a = x.attributes();
            if (a.value("TargetMode"_L1) == "External"_L1)
                continue;
            out->insert(
                a.value("Id"_L1).toString(),
                {a.value("Type"_L1).toString(), ResolveTarget(source, a.value("Target"_L1).toString())});
        }
    }
    return !x.hasError();
}

struct WorkbookInfo {
    bool date1904 = false;
    QStringList sheetIds;  // relationship ids of the sheets, in the tabs' order
};

bool ParseWorkbook(const QByteArray &xml, WorkbookInfo *out)
{
    QXmlStreamReader x(xml);
    while (Next(x)) {
        if (!x.isStartElement())
            continue;
        if (x.name() == "workbookPr"_L1) {
            const QStringView v = x.attributes().value("date1904"_L1);
            out->date1904 = v == "1"_L1 || v == "true"_L1;
        } else if (x.name() == "sheet"_L1) {
            // r:id, whatever the prefix of the relationships' namespace.
            for (const QXmlStreamAttribute &a : x.attributes())
                if (a.name() == "id"_L1 && !a.namespaceUri().isEmpty())
                    out->sheetIds.append(a.value().toString());
        }
    }
    return !x.hasError();
}

// Which cell formats (the s of a cell) show dates.
bool ParseStyles(const QByteArray &xml, QList<bool> *dateStyles)
{
    QHash<int, QString> codes;
    QList<int> formatIds;
    QXmlStreamReader x(xml);
    bool inCellXfs = false;
    while (Next(x)) {
        if (x.isStartElement()) {
            if (x.name() == "numFmt"_L1) {
                const QXmlStreamAttributes a = x.attributes();
                codes.insert(a.value("numFmtId"_L1).toInt(), a.value("formatCode"_L1).toString());
            } else if (x.name() == "cellXfs"_L1) {
                inCellXfs = true;
            } else if (inCellXfs && x.name() == "xf"_L1) {
                formatIds.append(x.attributes().value("numFmtId"_L1).toInt());
            }
        } else if (x.isEndElement() && x.name() == "cellXfs"_L1) {
            inCellXfs = false;
        }
    }
    for (const int id : formatIds) {
        const auto code = codes.constFind(id);
        dateStyles->append(code != codes.constEnd() ? IsDateFormatCode(*code) : IsBuiltInDateFormat(id));
    }
    return !x.hasError();
}

// The text of a string item (<si> or <is>, the reader on its start): its
// <t>, or the <t> of each of its runs, without the phonetic runs <rPh> that
// spell out East Asian text.
QString ReadStringItem(QXmlStreamReader &x)
{
    QString text;
    int depth = 1;
    while (depth > 0 && Next(x)) {
        if (x.isStartElement()) {
            if (x.name() == "t"_L1)
                text += x.readElementText();
            else if (x.name() == "rPh"_L1)
                x.skipCurrentElement();
            else
                ++depth;
        } else if (x.isEndElement()) {
            --depth;
        }
    }
    return SheetUnescape(text);
}

bool ParseSharedStrings(const QByteArray &xml, QStringList *out)
{
    QXmlStreamReader x(xml);
    while (Next(x))
        if (x.isStartElement() && x.name() == "si"_L1)
            out->append(ReadStringItem(x));
    return !x.hasError();
}

// "B3" -> 1 (column B); -1 without letters.
int ColumnOf(QStringView ref)
{
    int col = 0;
    qsizetype i = 0;
    for (; i < ref.size() && i < 4; ++i) {
        const char16_t c = ref.at(i).unicode();
        if (c >= u'A' && c <= u'Z')
            col = col * 26 + (c - u'A' + 1);
        else if (c >= u'a' && c <= u'z')
            col = col * 26 + (c - u'a' + 1);
        else
            break;
    }
    return i == 0 ? -1 : col - 1;
}

// An ISO 8601 date-time of a cell t="d", in the table's form; the text
// itself when it is none.
QString IsoDateText(const QString &v)
{
    QDate date;
    int ms = 0;
    const QDateTime dt = QDateTime::fromString(v, Qt::ISODateWithMs);
    if (dt.isValid()) {
        date = dt.date();
        ms = dt.time().msecsSinceStartOfDay();
    } else {
        date = QDate::fromString(v, Qt::ISODate);
    }
    if (!date.isValid())
        return v;
    int seconds = (ms + 500) / 1000;
    if (seconds == 86400) {
        date = date.addDays(1);
        seconds = 0;
    }
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", date.year(), date.month(), date.day(),
                             seconds / 3600, seconds / 60 % 60, seconds % 60);
}

// Rows of a sheet, or of a run of its rows.
struct SheetPiece {
    QList<QStringList> rows;
    QList<int> lines;
    bool unnumbered = false;  // some row without its number r
};

class SheetReader {
public:
    SheetReader(const QStringList &shared, const QList<bool> &dateStyles, bool date1904)
        : shared_(shared), dateStyles_(dateStyles), date1904_(date1904)
    {
    }

    // "" when read; else the refusal.
    QString read(const QByteArray &xml, SheetPiece *piece);

private:
    bool readCell(QXmlStreamReader &x, QStringList *row, int *lastColumn);

    const QStringList &shared_;
    const QList<bool> &dateStyles_;
    const bool date1904_;
    QString v_;
    qsizetype width_ = 0;  // the widest row so far
};

bool SheetReader::readCell(QXmlStreamReader &x, QStringList *row, int *lastColumn)
{
    const QXmlStreamAttributes a = x.attributes();
    const QStringView ref = a.value("r"_L1);
    const int col = ref.isEmpty() ? *lastColumn + 1 : ColumnOf(ref);
    if (col < 0 || col >= kMaxColumns)
        return false;
    *lastColumn = col;
    const QStringView type = a.value("t"_L1);
    const int style = a.value("s"_L1).toInt();

    // The value's text goes to a buffer kept from cell to cell.
    v_.clear();
    QString inlineText;
    bool hasInline = false;
    while (Next(x)) {
        if (x.isStartElement()) {
            if (x.name() == "v"_L1) {
                while (Next(x) && !x.isEndElement())
                    if (x.isCharacters())
                        v_ += x.text();
            } else if (x.name() == "is"_L1) {
                inlineText = ReadStringItem(x);
                hasInline = true;
            } else {
                x.skipCurrentElement();  // the formula, extensions
            }
        } else if (x.isEndElement()) {
            break;  // </c>
        }
    }
    if (x.hasError())
        return false;

    QString value;
    if (type.isEmpty() || type == "n"_L1) {
        if (v_.isEmpty())
            return true;
        const bool date = dateStyles_.value(style);
        if (!date && IsShortestNumberText(v_)) {
            value = v_;
        } else {
            bool ok = false;
            const double number = v_.toDouble(&ok);
            if (!ok)
                value = v_;
            else if (date)
                value = SheetSerialText(number, date1904_);
            if (ok && value.isEmpty())
                value = SheetNumberText(number);
        }
    } else if (type == "s"_L1) {
        if (v_.isEmpty())
            return true;
        bool ok = false;
        const int index = v_.toInt(&ok);
        if (!ok || index < 0 || index >= shared_.size())
            return false;
        value = shared_.at(index);
    } else if (type == "inlineStr"_L1) {
        value = hasInline ? inlineText : v_;
    } else if (type == "str"_L1) {
        value = SheetUnescape(v_);
    } else if (type == "b"_L1) {
        value = v_ == "1"_L1 ? u"TRUE"_s : v_ == "0"_L1 ? u"FALSE"_s : v_;
    } else if (type == "d"_L1) {
        value = IsoDateText(v_);
    } else {
        value = v_;  // an error ("#DIV/0!") as its text
    }
    if (value.isEmpty())
        return true;
    if (row->size() <= col)
        row->resize(col + 1);
    (*row)[col] = value;
    return true;
}

QString SheetReader::read(const QByteArray &xml, SheetPiece *table)
{
    QXmlStreamReader x(xml);
    bool inData = false;
    int lastRow = 0;
    while (Next(x)) {
        if (x.isStartElement()) {
            if (x.name() == "sheetData"_L1) {
                inData = true;
            } else if (inData && x.name() == "row"_L1) {
                const QStringView r = x.attributes().value("r"_L1);
                table->unnumbered = table->unnumbered || r.isEmpty();
                const int number = r.isEmpty() ? lastRow + 1 : r.toInt();
                if (number <= 0)
                    return ImportRefusals::Damaged();
                lastRow = number;
                if (table->rows.size() >= ImportMaxLines)
                    return ImportRefusals::TooManyRows();
                QStringList row;
                row.reserve(width_);
                int lastColumn = -1;
                while (Next(x)) {
                    if (x.isStartElement()) {
                        if (x.name() == "c"_L1) {
                            if (!readCell(x, &row, &lastColumn))
                                return ImportRefusals::Damaged();
                        } else {
                            x.skipCurrentElement();
                        }
                    } else if (x.isEndElement()) {
                        break;  // </row>
                    }
                }
                width_ = std::max(width_, row.size());
                table->rows.append(std::move(row));
                table->lines.append(number);
            }
        } else if (x.isEndElement() && x.name() == "sheetData"_L1) {
            inData = false;
        }
    }
    return x.hasError() ? ImportRefusals::Damaged() : QString();
}

bool IsNameByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

// Where the rows of a sheet begin and end (inside <sheetData>), and how
// their start tag reads ("<row" or, with a prefix, "<x:row"). false for a
// sheet without rows or one this search does not understand.
bool FindRows(const QByteArray &xml, qsizetype *begin, qsizetype *end, QByteArray *rowTag)
{
    const QByteArray name("sheetData");
    for (qsizetype at = xml.indexOf(name); at > 0; at = xml.indexOf(name, at + 1)) {
        qsizetype lt = at - 1;
        if (xml.at(lt) == ':') {
            --lt;
            while (lt >= 0 && IsNameByte(xml.at(lt)))
                --lt;
        }
        if (lt < 0 || xml.at(lt) != '<' || at + name.size() >= xml.size())
            continue;
        const char after = xml.at(at + name.size());
        if (after != '>' && after != ' ' && after != '\t' && after != '\r' && after != '\n')
            continue;
        const QByteArray prefix = xml.mid(lt + 1, at - lt - 1);
        const qsizetype gt = xml.indexOf('>', at);
        if (gt < 0 || xml.at(gt - 1) == '/')
            return false;
        *begin = gt + 1;
        *end = xml.lastIndexOf(QByteArray("</" + prefix + name + ">"));
        *rowTag = QByteArray("<" + prefix + "row");
        return *end >= *begin;
    }
    return false;
}

// The sheet's rows, read in pieces side by side when the sheet is large:
// each piece is the sheet with a run of its rows only. Whatever a piece
// does not read as the whole would (a row without its number, a tag cut
// across two pieces), the sheet is read again in one go.
QString ReadSheetRows(const QByteArray &xml, const QStringList &shared, const QList<bool> &dateStyles,
                      bool date1904, SheetPiece *out)
{
    auto readWhole = [&] {
        *out = SheetPiece();
        SheetReader reader(shared, dateStyles, date1904);
        return reader.read(xml, out);
    };
    qsizetype begin = 0, end = 0;
    QByteArray rowTag;
    const int threads = std::clamp(QThread::idealThreadCount(), 1, kMaxThreads);
    if (threads < 2 || xml.size() < kPieceBytes || !FindRows(xml, &begin, &end, &rowTag))
        return readWhole();
    // Rows without their numbers count on from the row before: no piece
    // but the first could know its own.
    const qsizetype first = xml.indexOf(rowTag, begin);
    const qsizetype firstEnd = first < 0 ? -1 : xml.indexOf('>', first);
    if (firstEnd < 0 || !QByteArrayView(xml).sliced(first, firstEnd - first).contains(" r=\""))
        return readWhole();

    QList<qsizetype> cuts{begin};
    const int pieces = int(std::min<qsizetype>(threads, xml.size() / kPieceBytes));
    for (int k = 1; k < pieces; ++k) {
        qsizetype at = std::max(cuts.last() + 1, begin + (end - begin) * k / pieces);
        for (at = xml.indexOf(rowTag, at); at >= 0 && at < end; at = xml.indexOf(rowTag, at + 1)) {
            const char after = xml.at(at + rowTag.size());
            if (after == ' ' || after == '>')
                break;
        }
        if (at < 0 || at >= end)
            break;
        cuts.append(at);
    }
    cuts.append(end);

    QList<SheetPiece> parts(cuts.size() - 1);
    QStringList refusals(parts.size());
    auto readPiece = [&](int i) {
        const QByteArray piece =
            xml.left(begin) + xml.mid(cuts.at(i), cuts.at(i + 1) - cuts.at(i)) + xml.mid(end);
        SheetReader reader(shared, dateStyles, date1904);
        refusals[i] = reader.read(piece, &parts[i]);
    };
    {
        std::vector<std::thread> running;
        for (int i = 1; i < parts.size(); ++i)
            running.emplace_back(readPiece, i);
        readPiece(0);
        for (std::thread &t : running)
            t.join();
    }
    qsizetype rows = 0;
    for (int i = 0; i < parts.size(); ++i) {
        if (!refusals.at(i).isEmpty() || parts.at(i).unnumbered)
            return readWhole();
        rows += parts.at(i).rows.size();
    }
    if (rows > ImportMaxLines)
        return ImportRefusals::TooManyRows();
    *out = SheetPiece();
    out->rows.reserve(rows);
    out->lines.reserve(rows);
    for (SheetPiece &p : parts) {
        out->rows.append(std::move(p.rows));
        out->lines.append(std::move(p.lines));
    }
    return QString();
}

// The rows as the table holds them: no empty rows at the end, all of one width.
QString FinishTable(SheetPiece &&sheet, ImportTable *table)
{
    // Rows at the end without any text (formatted, or emptied) are no lines.
    while (!sheet.rows.isEmpty() && sheet.rows.last().isEmpty()) {
        sheet.rows.removeLast();
        sheet.lines.removeLast();
    }
    qsizetype width = 0;
    for (const QStringList &row : std::as_const(sheet.rows))
        width = std::max(width, row.size());
    if (width * sheet.rows.size() > kMaxCells)
        return ImportRefusals::TooManyCells();
    for (QStringList &row : sheet.rows)
        row.resize(width);
    table->rows = std::move(sheet.rows);
    table->lines = std::move(sheet.lines);
    return QString();
}

// Reads the archive's workbook; "" or the refusal.
QString ReadWorkbookParts(ZipParts &zip, ImportTable *table)
{
    // The package names its main part; a workbook is always there.
    QString workbookPart = u"xl/workbook.xml"_s;
    QByteArray xml;
    QHash<QString, Relationship> rels;
    if (zip.has(u"_rels/.rels"_s)) {
        if (!zip.read(u"_rels/.rels"_s, &xml) || !ParseRelationships(xml, QString(), &rels))
            return ImportRefusals::Damaged();
        for (const Relationship &r : std::as_const(rels))
            if (TypeIs(r.type, "officeDocument"_L1))
                workbookPart = r.target;
    }
    if (!zip.has(workbookPart))
        return ImportRefusals::NotWorkbook();

    WorkbookInfo book;
    rels.clear();
    if (!zip.read(workbookPart, &xml) || !ParseWorkbook(xml, &book))
        return ImportRefusals::Damaged();
    if (!zip.read(RelsOf(workbookPart), &xml) || !ParseRelationships(xml, workbookPart, &rels))
        return ImportRefusals::Damaged();

    // The first sheet that holds cells (a chart sheet holds none).
    QString sheetPart;
    for (const QString &id : std::as_const(book.sheetIds)) {
        const Relationship r = rels.value(id);
        if (TypeIs(r.type, "worksheet"_L1)) {
            sheetPart = r.target;
            break;
        }
    }
    if (sheetPart.isEmpty() || !zip.has(sheetPart))
        return ImportRefusals::Damaged();

    QStringList shared;
    QList<bool> dateStyles;
    for (const Relationship &r : std::as_const(rels)) {
        const bool strings = TypeIs(r.type, "sharedStrings"_L1);
        const bool styles = TypeIs(r.type, "styles"_L1);
        if (!strings && !styles)
            continue;
        if (!zip.read(r.target, &xml))
            return ImportRefusals::Damaged();
        if (strings ? !ParseSharedStrings(xml, &shared) : !ParseStyles(xml, &dateStyles))
            return ImportRefusals::Damaged();
    }

    if (!zip.read(sheetPart, &xml))
        return ImportRefusals::Damaged();
    SheetPiece sheet;
    const QString refusal = ReadSheetRows(xml, shared, dateStyles, book.date1904, &sheet);
    return refusal.isEmpty() ? FinishTable(std::move(sheet), table) : refusal;
}

}  // namespace

ImportTable ReadXlsx(const QString &path)
{
    const QFileInfo info(path);
    if (info.isFile() && info.size() > ImportMaxFileBytes)
        return ImportRefusals::Table(ImportRefusals::FileTooLarge());
    {
        QFile file(path);
        if (!info.isFile() || !file.open(QIODevice::ReadOnly))
            return ImportRefusals::Table(ImportRefusals::Unreadable(path));
    }
    ZipParts zip(path);
    switch (zip.open(ImportMaxUnpackedBytes)) {
        case ZipParts::Opened::Ok:
            break;
        case ZipParts::Opened::Damaged:
            return ImportRefusals::Table(ImportRefusals::Damaged());
        case ZipParts::Opened::TooLarge:
            return ImportRefusals::Table(ImportRefusals::UnpacksTooLarge());
    }
    ImportTable table;
    const QString refusal = ReadWorkbookParts(zip, &table);
    if (!refusal.isEmpty())
        return ImportRefusals::Table(refusal);
    table.format = u"XLSX"_s;
    return table;
}
