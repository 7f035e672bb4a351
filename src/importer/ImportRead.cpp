#include "importer/ImportRead.h"

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "importer/DelimitedText.h"
#include "importer/ImportRefusals.h"

using namespace Qt::StringLiterals;

namespace {

ImportTable FromRecords(DelimitedRecords &&records, const QString &format)
{
    ImportTable t;
    t.format = format;
    t.rows = std::move(records.rows);
    t.lines = std::move(records.lines);
    return t;
}

// Excel's "Unicode text" is UTF-16 with its byte order mark, tabs between fields.
bool DecodeUtf16(QByteArrayView bytes, QString *text)
{
    QStringDecoder::Encoding encoding;
    if (bytes.startsWith("\xFF\xFE"))
        encoding = QStringDecoder::Utf16LE;
    else if (bytes.startsWith("\xFE\xFF"))
        encoding = QStringDecoder::Utf16BE;
    else
        return false;
    QStringDecoder decoder(encoding);
    *text = decoder(bytes.sliced(2));
    return true;
}

}  // namespace

ImportTable ReadCsv(const QByteArray &bytes)
{
    using namespace ImportRefusals;
    if (bytes.size() > ImportMaxFileBytes)
        return Table(FileTooLarge());

    QString text;
    QString format;
    if (DecodeUtf16(bytes, &text)) {
        if (CountLines(text) > ImportMaxLines)
            return Table(TooManyLines());
        format = u"CSV（UTF-16）"_s;
    } else {
        QByteArrayView data(bytes);
        const bool bom = data.startsWith("\xEF\xBB\xBF");
        if (bom)
            data = data.sliced(3);
        // No text file holds a zero byte; a file that does is some other kind.
        if (data.contains('\0'))
            return Table(NotText());
        // Neither encoding has a byte CR or LF inside a character: lines
        // are counted before any decoding.
        if (CountLines(data) > ImportMaxLines)
            return Table(TooManyLines());
        QStringDecoder utf8(QStringDecoder::Utf8);
        text = utf8(data);
        if (bom || !utf8.hasError()) {
            format = u"CSV（UTF-8）"_s;
        } else {
            // GB18030 holds GBK and writes what GBK lacks in four bytes.
            QStringDecoder gbk("GB18030");
            text = gbk(data);
            if (!gbk.isValid() || gbk.hasError())
                return Table(UnknownEncoding());
            format = u"CSV（GBK）"_s;
        }
    }
    DelimitedRecords records = SplitDelimited(text, DetectSeparator(text), QuoteRule::Strict);
    if (records.openQuoteLine > 0)
        return Table(OpenQuote(records.openQuoteLine));
    return FromRecords(std::move(records), format);
}

ImportTable ReadPasted(const QString &text)
{
    QStringView view(text);
    if (view.startsWith(QChar(0xFEFF)))
        view = view.sliced(1);
    if (CountLines(view) > ImportMaxLines)
        return ImportRefusals::Table(ImportRefusals::TooManyPastedLines());
    return FromRecords(SplitDelimited(view, u'\t', QuoteRule::Lenient), u"粘贴的单元格"_s);
}

ImportTable ReadImportFile(const QString &path)
{
    using namespace ImportRefusals;
    const QFileInfo info(path);
    if (info.isFile() && info.size() > ImportMaxFileBytes)
        return Table(FileTooLarge());
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return Table(Unreadable(path));
    const QByteArray head = file.peek(8);
    // A zip archive starts with a local file header, or, empty, with the
    // end of its central directory.
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06")) {
        file.close();
        return ReadXlsx(path);
    }
    // The compound file of .xls workbooks, and of .xlsx ones with a password.
    if (head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return Table(OldWorkbook());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Table(Unreadable(path));
    return ReadCsv(bytes);
}
