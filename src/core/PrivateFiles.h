#pragma once

#include <QByteArray>
#include <QString>

// Folders and files the program keeps for the user alone: the embedded
// database, the settings and the key that seals remembered passwords. They
// are created 0700 (folders) and 0600 (files) whatever the umask.

// Creates folder and every missing parent with mode 0700. An existing folder
// of the user's own that others may enter (left by an older installation) is
// narrowed to 0700. False when the folder cannot be had.
bool MakePrivateFolder(const QString &folder);
// Makes sure path is a regular file of mode 0600: created empty with that
// mode when missing, narrowed when it is the user's own and others may read
// or write it. False when path is something else (a link, a FIFO) or cannot
// be created.
bool MakePrivateFile(const QString &path);
// Whether path is a regular file (not a link) owned by the user that nobody
// else may read or write.
bool IsPrivateFile(const QString &path);
// Replaces path by a new file of mode 0600 holding data (written beside it and
// renamed over it, so that a file of another owner there is replaced, not
// written into).
bool WritePrivateFile(const QString &path, const QByteArray &data);
