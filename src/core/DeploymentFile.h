#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// The deployment file (qingbu.ini), read with one rule that carries any
// character of a value:
//
//   - a line whose first non-blank character is ";" or "#" is a comment;
//     comments stand only on lines of their own;
//   - "[name]" starts a section;
//   - "key=value": the value is the text after the first "=", with blanks and
//     tabs at both ends removed; "," ";" "#" and quotes inside it are kept;
//   - a value in double quotes is taken literally between them (blanks at its
//     ends too), with "" standing for one quote;
//   - section and key names are not case-sensitive.
//
// A value that is not quoted and holds ";" at its start or after a blank is
// refused: it is an end-of-line comment in the old style, which would
// otherwise become part of the value (a password, say). Quote such a value.
struct DeploymentFile {
    QString path;
    bool read = false;              // a regular file was found and read
    QMap<QString, QString> values;  // "section/key" in lower case -> value
    QMap<QString, int> lines;       // "section/key" -> the line it was read from
    QStringList problems;           // one message per refused line or unreadable file
};

// Largest deployment file read; a bigger one is refused whole.
constexpr qint64 MaxDeploymentFileBytes = 64 * 1024;

// Parses the text of a deployment file; path only names it in messages.
DeploymentFile ParseDeploymentText(const QString &text, const QString &path);
// Reads path. A missing file is no problem (read stays false); a file that is
// not a regular file (a FIFO, a device, a folder), cannot be read or is larger
// than MaxDeploymentFileBytes is not read and named in problems. Never blocks
// on a FIFO.
DeploymentFile ReadDeploymentFile(const QString &path);

// Reads at most maxBytes + 1 bytes of path when it is a regular file, without
// blocking on a FIFO or device; false (and *error set) when it is not a regular
// file or cannot be opened. A missing file gives false with *missing set.
bool ReadRegularFile(const QString &path, qint64 maxBytes, QByteArray &out, QString *error = nullptr,
                     bool *missing = nullptr);

// "配置文件 <path> 第 <line> 行", the start of every message about a line.
QString DeploymentLine(const QString &path, int line);
// "[section] key" as messages name a key.
QString DeploymentKeyName(const QString &section, const QString &key);

// Why an SQLite file setting cannot be used, "" when it can: an empty path and
// ":memory:" would give a fresh empty
// database on every connection.
QString SqliteFileProblem(const QString &path);
