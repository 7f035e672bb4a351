/*
 * Reads the parts of a zip archive through its central directory, inflating them with zlib. open()
 * finds the end record, follows it to the directory and fills entries_, then holds the stated
 * sizes against the caller's limit. read() looks a part up there, fetches its bytes through
 * readAt() and accepts them only when size and check sum agree with the directory. The limit is
 * tested in open() alone, so parts should be read only after it has returned Ok.
 */
#include "importer/ZipParts.h"

#include <zlib.h>

#include <QtEndian>
#include <algorithm>

namespace {

// The records of the zip format, by their signatures.
constexpr quint32 kLocalHeader = 0x04034b50;
constexpr quint32 kCentralHeader = 0x02014b50;
constexpr quint32 kEndOfDirectory = 0x06054b50;
constexpr quint32 kZip64End = 0x06064b50;
constexpr quint32 kZip64Locator = 0x07064b50;
// The lengths of the records' fixed portions; names, extra fields and comments come on top and are
// added from the length fields.
constexpr qint64 kEndSize = 22;
constexpr qint64 kLocatorSize = 20;
constexpr qint64 kZip64EndSize = 56;
constexpr qint64 kCentralSize = 46;
constexpr qint64 kLocalSize = 30;
constexpr quint16 kZip64Extra = 0x0001;
constexpr quint16 kEncrypted = 0x0001;
constexpr quint16 kStored = 0;
constexpr quint16 kDeflated = 8;

// U16, U32 and U64 check no bounds: the caller must have made sure that the bytes from at onwards
// lie inside b.
quint16 U16(const QByteArray &b, qint64 at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}
quint32 U32(const QByteArray &b, qint64 at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}
quint64 U64(const QByteArray &b, qint64 at)
{
    return qFromLittleEndian<quint64>(b.constData() + at);
}

}  // namespace

ZipParts::ZipParts(const QString &path) : file_(path) {}

// Every access to the file passes here. Comparing size with fileSize_ - offset, after offset is
// known to be within the file, avoids a sum that could overflow on offsets taken from the archive.
bool ZipParts::readAt(qint64 offset, qint64 size, QByteArray *bytes)
{
    if (offset < 0 || size < 0 || offset > fileSize_ || size > fileSize_ - offset || !file_.seek(offset))
        return false;
    bytes->resize(size);
    return file_.read(bytes->data(), size) == size;
}

ZipParts::Opened ZipParts::open(qint64 maxUnpacked)
{
    if (!file_.open(QIODevice::ReadOnly))
        return Opened::Damaged;
    // Must be set before the first readAt(), which measures against it and refuses everything but
    // empty reads while it is 0.
    fileSize_ = file_.size();
    // The end record closes the archive, followed by a comment of at most
    // 65535 bytes.
    QByteArray tail;
    const qint64 tailSize = std::min<qint64>(fileSize_, kEndSize + 65535);
    if (tailSize < kEndSize || !readAt(fileSize_ - tailSize, tailSize, &tail))
        return Opened::Damaged;
    qint64 end = -1;
    // Searched from the back, and a signature counts only if its comment length reaches exactly to
    // the end of the file, since the same four bytes may occur by chance. With a comment of 10
    // bytes the record is found at tailSize - 32, as 32 bytes are then left: 22 + 10.
    for (qint64 at = tailSize - kEndSize; at >= 0; --at)
        if (U32(tail, at) == kEndOfDirectory && at + kEndSize + U16(tail, at + 20) == tailSize) {
            end = at;
            break;
        }
    if (end < 0 || U16(tail, end + 4) != 0 || U16(tail, end + 6) != 0)
        return Opened::Damaged;  // none, or spread over several disks
    qint64 count = U16(tail, end + 10);
    qint64 size = U32(tail, end + 12);
    qint64 offset = U32(tail, end + 16);
    if (count == 0xFFFF || size == 0xFFFFFFFF || offset == 0xFFFFFFFF) {
        // A zip64 archive: its own end record, found through a locator.
        const qint64 endOffset = fileSize_ - tailSize + end;
        QByteArray locator, record;
        // The locator stands directly before the end record and holds the offset of the zip64
        // record at byte 8. An offset beyond the range of qint64 turns negative in the cast and is
        // refused by readAt().
        if (!readAt(endOffset - kLocatorSize, kLocatorSize, &locator) || U32(locator, 0) != kZip64Locator ||
            !readAt(qint64(U64(locator, 8)), kZip64EndSize, &record) || U32(record, 0) != kZip64End)
            return Opened::Damaged;
        count = qint64(std::min<quint64>(U64(record, 32), quint64(fileSize_)));
        // Clamped to one more than the file holds: the value fits qint64, and readAt() still
        // refuses it as out of range.
        size = qint64(std::min<quint64>(U64(record, 40), quint64(fileSize_) + 1));
        offset = qint64(std::min<quint64>(U64(record, 48), quint64(fileSize_) + 1));
    }
    if (!readDirectory(offset, size, count))
        return Opened::Damaged;
    qint64 total = 0;
    for (const Entry &e : std::as_const(entries_)) {
        // Clamping each size keeps the sum from overflowing, however large a size is stated. With
        // a limit of 100, parts of 60 and 50 make 110 and are refused.
        total += std::min(e.size, maxUnpacked + 1);
        if (total > maxUnpacked)
            return Opened::TooLarge;
    }
    return Opened::Ok;
}

// Walks the directory in memory, one record after another, and fails at the first that has a wrong
// signature or runs past the end. A count larger than the records present therefore ends in false,
// not in a read beyond dir.
bool ZipParts::readDirectory(qint64 offset, qint64 size, qint64 count)
{
    QByteArray dir;
    if (!readAt(offset, size, &dir))
        return false;
    qint64 at = 0;
    for (qint64 i = 0; i < count; ++i) {
        if (at + kCentralSize > size || U32(dir, at) != kCentralHeader)
            return false;
        Entry e;
        e.flags = U16(dir, at + 8);
        e.method = U16(dir, at + 10);
        e.crc = U32(dir, at + 16);
        e.packed = U32(dir, at + 20);
        e.size = U32(dir, at + 24);
        const qint64 nameSize = U16(dir, at + 28);
        const qint64 extraSize = U16(dir, at + 30);
        const qint64 commentSize = U16(dir, at + 32);
        e.offset = U32(dir, at + 42);
        const qint64 next = at + kCentralSize + nameSize + extraSize + commentSize;
        if (next > size)
            return false;
        // Sizes and offset too large for 32 bits are in the zip64 extra
        // field, in this order, each only when its field above is full.
        const qint64 extraStart = at + kCentralSize + nameSize;
        for (qint64 x = extraStart; x + 4 <= extraStart + extraSize;) {
            const quint16 id = U16(dir, x);
            const qint64 length = U16(dir, x + 2);
            if (x + 4 + length > extraStart + extraSize)
                return false;
            if (id == kZip64Extra) {
                qint64 field = x + 4;
                // The order of this list is the order of the values in the extra field. If size
                // and offset are full but packed is not, size is taken from x + 4 and offset from
                // x + 12. The upper bound keeps the cast from going negative; a packed size or
                // offset cut down to it still lies beyond the file, so readAt() refuses it.
                for (qint64 *value : {&e.size, &e.packed, &e.offset}) {
                    if (*value != 0xFFFFFFFF)
                        continue;
                    if (field + 8 > x + 4 + length)
                        return false;
                    *value = qint64(std::min<quint64>(U64(dir, field), quint64(fileSize_) * 1032 + 1));
                    field += 8;
                }
            }
            x += 4 + length;
        }
        const QString name = QString::fromUtf8(dir.constData() + at + kCentralSize, nameSize);
        // Of two names that differ only in case the later entry replaces the earlier, and open()
        // counts only the one that stays.
        entries_.insert(name.toLower(), e);
        at = next;
    }
    return true;
}

// Tells only that the directory lists the part: an encrypted one is found here, though read()
// refuses it.
bool ZipParts::has(const QString &name) const
{
    return entries_.contains(name.toLower());
}

bool ZipParts::read(const QString &name, QByteArray *bytes)
{
    // Emptied first, and again when the check sum fails, so that bytes is empty after every false.
    bytes->clear();
    const auto it = entries_.constFind(name.toLower());
    if (it == entries_.constEnd() || (it->flags & kEncrypted))
        return false;
    const Entry &e = *it;
    QByteArray local;
    if (!readAt(e.offset, kLocalSize, &local) || U32(local, 0) != kLocalHeader)
        return false;
    QByteArray packed;
    // The data begin after the local header's own name and extra field, whose lengths may differ
    // from those in the central directory. The packed size is still taken from the directory.
    if (!readAt(e.offset + kLocalSize + U16(local, 26) + U16(local, 28), e.packed, &packed))
        return false;

    if (e.method == kStored) {
        if (e.packed != e.size)
            return false;
        *bytes = std::move(packed);
    } else if (e.method == kDeflated) {
        // Room for one byte more than stated: a part that fills it unpacks
        // beyond its size, and the unpacking stops there.
        QByteArray out(e.size + 1, Qt::Uninitialized);
        z_stream z{};
        // Negative window bits ask for raw deflate data, as zip parts carry no zlib header.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            return false;
        z.next_in = reinterpret_cast<Bytef *>(packed.data());
        z.next_out = reinterpret_cast<Bytef *>(out.data());
        qint64 inLeft = packed.size();
        qint64 outLeft = out.size();
        int status = Z_OK;
        // zlib counts in 32 bits: large parts go through in slices.
        while (status == Z_OK) {
            const uInt inSlice = uInt(std::min<qint64>(inLeft, 1 << 30));
            const uInt outSlice = uInt(std::min<qint64>(outLeft, 1 << 30));
            z.avail_in = inSlice;
            z.avail_out = outSlice;
            status = inflate(&z, Z_NO_FLUSH);
            // What zlib took and wrote is the slice less what it left over; next_in and next_out
            // it moves on itself.
            inLeft -= inSlice - z.avail_in;
            outLeft -= outSlice - z.avail_out;
            // A full buffer means more data than stated; no progress with no input left means data
            // cut short. Both must end the loop, and both fail the test below it.
            if (outLeft == 0 || (status == Z_BUF_ERROR && inLeft == 0))
                break;
            if (status == Z_BUF_ERROR)
                status = Z_OK;
        }
        inflateEnd(&z);
        // For a stated size of 100 the buffer has 101 bytes, and a good part leaves exactly one of
        // them unused.
        if (status != Z_STREAM_END || out.size() - outLeft != e.size)
            return false;
        out.resize(e.size);
        *bytes = std::move(out);
    } else {
        return false;
    }
    // The check sum, in slices for the same reason.
    uLong crc = crc32(0L, Z_NULL, 0);
    for (qint64 at = 0; at < bytes->size(); at += 1 << 30)
        crc = crc32(crc, reinterpret_cast<const Bytef *>(bytes->constData() + at),
                    uInt(std::min<qint64>(bytes->size() - at, 1 << 30)));
    if (crc != e.crc) {
        bytes->clear();
        return false;
    }
    return true;
}
