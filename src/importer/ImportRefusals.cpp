/*
 * Builds the finished sentences that tell the user why nothing was read, and wraps one into a
 * table that carries no rows. The readers return such a table in place of a result, and callers
 * test its refusal before they use the rest.
 */
#include "importer/ImportRefusals.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace ImportRefusals {

QString FileTooLarge()
{
    // Whole megabytes: 50 * 1024 * 1024 bytes are shown as 50.
    return u"文件超过 %1 MB，未读取。"_s.arg(ImportMaxFileBytes / (1024 * 1024));
}
QString TooManyLines()
{
    return u"文件超过 %1 行，未读取。"_s.arg(ImportMaxLines);
}
QString TooManyPastedLines()
{
    return u"粘贴的内容超过 %1 行，未读取。"_s.arg(ImportMaxLines);
}
QString TooManyRows()
{
    return u"工作表超过 %1 行，未读取。"_s.arg(ImportMaxLines);
}
QString TooManyCells()
{
    // The number is written out here, not taken from a constant, so a changed limit needs a
    // changed text.
    return u"工作表太大（超过 2000 万个单元格），未读取。"_s;
}
QString UnpacksTooLarge()
{
    return u"工作簿解压后超过 %1 MB，未读取。"_s.arg(ImportMaxUnpackedBytes / (1024 * 1024));
}
QString Damaged()
{
    return u"工作簿已损坏或不完整，未读取。"_s;
}
QString NotWorkbook()
{
    return u"文件是压缩包，但不是 Excel 工作簿（.xlsx），未读取。"_s;
}
QString OldWorkbook()
{
    return u"文件是旧版 Excel 工作簿（.xls）或设了密码的工作簿，未读取。请在 Excel 中另存为 .xlsx 或 CSV 后再导入。"_s;
}
QString NotText()
{
    return u"文件不是 CSV 文本，也不是 Excel 工作簿（.xlsx），未读取。"_s;
}
QString UnknownEncoding()
{
    return u"文件的编码既不是 UTF-8 也不是 GBK，未读取。"_s;
}
QString OpenQuote(int line)
{
    return u"第 %1 行开始的引号没有结束，未读取。"_s.arg(line);
}
QString Unreadable(const QString &path)
{
    return u"无法读取文件："_s + QDir::toNativeSeparators(path);
}

ImportTable Table(const QString &refusal)
{
    ImportTable t;
    t.refusal = refusal;
    return t;
}

}  // namespace ImportRefusals
