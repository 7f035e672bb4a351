#include "importer/ZipParts.h"

#include <quazip.h>
#include <quazipfile.h>

#include <algorithm>

ZipParts::ZipParts(const QString &path) : zip_(std::make_unique<QuaZip>(path)) {}

ZipParts::~ZipParts() = default;

ZipParts::Opened ZipParts::open(qint64 maxUnpacked)
{
    if (!zip_->open(QuaZip::mdUnzip))
        return Opened::Damaged;
    const QList<QuaZipFileInfo64> infos = zip_->getFileInfoList64();
    if (zip_->getZipError() != UNZ_OK)
        return Opened::Damaged;
    qint64 total = 0;
    for (const QuaZipFileInfo64 &info : infos) {
        const qint64 size = qint64(std::min<quint64>(info.uncompressedSize, quint64(maxUnpacked) + 1));
        total += size;
        if (total > maxUnpacked)
            return Opened::TooLarge;
        entries_.insert(info.name.toLower(), Entry{info.name, size});
    }
    return Opened::Ok;
}

bool ZipParts::has(const QString &name) const
{
    return entries_.contains(name.toLower());
}

bool ZipParts::read(const QString &name, QByteArray *bytes)
{
    const auto it = entries_.constFind(name.toLower());
    if (it == entries_.constEnd() || !zip_->setCurrentFile(it->name, QuaZip::csSensitive))
        return false;
    QuaZipFile file(zip_.get());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 stated = it->size;
    // One byte more than stated shows a part that unpacks beyond its size.
    bytes->resize(stated + 1);
    qint64 got = 0;
    while (got <= stated) {
        const qint64 n = file.read(bytes->data() + got, stated + 1 - got);
        if (n < 0) {
            bytes->clear();
            return false;
        }
        if (n == 0)
            break;
        got += n;
    }
    file.close();
    // The check sum is compared on closing.
    const bool ok = got == stated && file.getZipError() == UNZ_OK;
    bytes->resize(ok ? stated : 0);
    return ok;
}
