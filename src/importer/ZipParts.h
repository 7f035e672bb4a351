#pragma once

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>

// The parts of a zip archive, read whole and never beyond the sizes its
// central directory states. Read with zlib itself: QuaZip carries minizip's
// function names of its own, and beside the workbook export (which packs
// with Debian's minizip) one of the two would serve both; that minizip reads
// the sizes of zip64 parts as 4294967295, which would defeat the limit.
class ZipParts {
public:
    enum class Opened { Ok, Damaged, TooLarge };

    explicit ZipParts(const QString &path);

    // Reads the central directory; TooLarge when the parts, unpacked, would
    // add up to more than maxUnpacked bytes.
    Opened open(qint64 maxUnpacked);
    // Part names compare without case, as in any package of parts.
    bool has(const QString &name) const;
    // false when the part is missing, damaged, locked with a password or
    // unpacks to another size than stated.
    bool read(const QString &name, QByteArray *bytes);

private:
    struct Entry {
        quint16 flags = 0;
        quint16 method = 0;
        quint32 crc = 0;
        qint64 packed = 0;
        qint64 size = 0;
        qint64 offset = 0;  // of its local header
    };
    bool readAt(qint64 offset, qint64 size, QByteArray *bytes);
    bool readDirectory(qint64 offset, qint64 size, qint64 count);

    QFile file_;
    qint64 fileSize_ = 0;
    QHash<QString, Entry> entries_;  // by lower-case name
};
