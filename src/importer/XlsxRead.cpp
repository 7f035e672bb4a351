// The first worksheet of an .xlsx workbook as a table of texts.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>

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

// A workbook never declares a document type; one that does is refused
// rather than have its entities expanded.
bool Failed(const QXmlStreamReader &x)
{
    return x.hasError();
}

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
    return !Failed(x);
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
    return !Failed(x);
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
    return !Failed(x);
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
    return !Failed(x);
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

class SheetReader {
public:
    SheetReader(const QStringList &shared, const QList<bool> &dateStyles, bool date1904)
        : shared_(shared), dateStyles_(dateStyles), date1904_(date1904)
    {
    }

    // "" when read; else the refusal.
    QString read(const QByteArray &xml, ImportTable *table);

private:
    bool readCell(QXmlStreamReader &x, QStringList *row, int *lastColumn);

    const QStringList &shared_;
    const QList<bool> &dateStyles_;
    const bool date1904_;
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

    QString v;
    QString inlineText;
    bool hasInline = false;
    while (Next(x)) {
        if (x.isStartElement()) {
            if (x.name() == "v"_L1) {
                v = x.readElementText();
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
    if (type == "s"_L1 && !v.isEmpty()) {
        bool ok = false;
        const int index = v.toInt(&ok);
        if (!ok || index < 0 || index >= shared_.size())
            return false;
        value = shared_.at(index);
    } else if (type == "inlineStr"_L1) {
        value = hasInline ? inlineText : v;
    } else if (type == "str"_L1) {
        value = SheetUnescape(v);
    } else if (type == "b"_L1) {
        value = v == "1"_L1 ? u"TRUE"_s : v == "0"_L1 ? u"FALSE"_s : v;
    } else if (type == "e"_L1) {
        value = v;
    } else if (type == "d"_L1) {
        value = IsoDateText(v);
    } else if (!v.isEmpty()) {
        bool ok = false;
        const double number = v.toDouble(&ok);
        if (!ok) {
            value = v;
        } else {
            if (dateStyles_.value(style))
                value = SheetSerialText(number, date1904_);
            if (value.isEmpty())
                value = SheetNumberText(number);
        }
    }
    if (value.isEmpty())
        return true;
    if (row->size() <= col)
        row->resize(col + 1);
    (*row)[col] = value;
    return true;
}

QString SheetReader::read(const QByteArray &xml, ImportTable *table)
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
                const int number = r.isEmpty() ? lastRow + 1 : r.toInt();
                if (number <= 0)
                    return ImportRefusals::Damaged();
                lastRow = number;
                if (table->rows.size() >= ImportMaxLines)
                    return ImportRefusals::TooManyRows();
                QStringList row;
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
                table->rows.append(std::move(row));
                table->lines.append(number);
            }
        } else if (x.isEndElement() && x.name() == "sheetData"_L1) {
            inData = false;
        }
    }
    if (Failed(x))
        return ImportRefusals::Damaged();

    // Rows at the end without any text (formatted, or emptied) are no lines.
    while (!table->rows.isEmpty() && table->rows.last().isEmpty()) {
        table->rows.removeLast();
        table->lines.removeLast();
    }
    qsizetype width = 0;
    for (const QStringList &row : std::as_const(table->rows))
        width = std::max(width, row.size());
    if (width * table->rows.size() > kMaxCells)
        return ImportRefusals::TooManyCells();
    for (QStringList &row : table->rows)
        row.resize(width);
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
    SheetReader sheet(shared, dateStyles, book.date1904);
    return sheet.read(xml, table);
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
