#include "importer/ImportRead.h"

ImportTable ReadImportFile(const QString &)
{
    return {QStringLiteral("not yet"), {}, {}, {}};
}
ImportTable ReadCsv(const QByteArray &)
{
    return {QStringLiteral("not yet"), {}, {}, {}};
}
ImportTable ReadXlsx(const QString &)
{
    return {QStringLiteral("not yet"), {}, {}, {}};
}
ImportTable ReadPasted(const QString &)
{
    return {QStringLiteral("not yet"), {}, {}, {}};
}
