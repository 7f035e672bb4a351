// The readers of files brought in on arbitrary bytes: a CSV file, pasted
// cells, or a workbook archive (its directory read by our own code). The
// table they make always pairs each row with a line, in order.
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstdlib>

#include "FuzzInput.h"
#include "importer/ImportRead.h"

namespace {

void Check(const ImportTable &t)
{
    FUZZ_CHECK(t.rows.size() == t.lines.size());
    if (!t.refusal.isEmpty())
        FUZZ_CHECK(t.rows.isEmpty());
    int last = 0;
    for (const int line : t.lines) {
        FUZZ_CHECK(line > last || (line == last && line > 0));
        last = line;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!size)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    switch (data[0] % 3) {
        case 0:
            Check(ReadCsv(rest));
            break;
        case 1:
            Check(ReadPasted(QString::fromUtf8(rest)));
            break;
        default: {
            static const QString path =
                QDir::temp().filePath(QStringLiteral("fuzz-import-%1.xlsx").arg(::getpid()));
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(rest) != rest.size())
                return 0;
            f.close();
            Check(ReadXlsx(path));
            break;
        }
    }
    return 0;
}
