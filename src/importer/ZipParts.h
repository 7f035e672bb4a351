#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>

class QuaZip;

// The parts of a zip archive, read whole and never beyond the sizes its
// central directory states.
class ZipParts {
public:
    enum class Opened { Ok, Damaged, TooLarge };

    explicit ZipParts(const QString &path);
    ~ZipParts();
    ZipParts(const ZipParts &) = delete;
    ZipParts &operator=(const ZipParts &) = delete;

    // Reads the central directory; TooLarge when the parts, unpacked, would
    // add up to more than maxUnpacked bytes.
    Opened open(qint64 maxUnpacked);
    // Part names compare without case, as in any package of parts.
    bool has(const QString &name) const;
    // false when the part is missing, damaged or unpacks to another size
    // than stated.
    bool read(const QString &name, QByteArray *bytes);

private:
    std::unique_ptr<QuaZip> zip_;
    // Lower-case name -> name and stated size.
    struct Entry {
        QString name;
        qint64 size = 0;
    };
    QHash<QString, Entry> entries_;
};
