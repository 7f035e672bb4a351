#pragma once

#include <QString>
#include <QtGlobal>

class QSqlDatabase;

// How the embedded database file keeps its journal. A write-ahead log lets
// readers and one writer work at once and costs one sync per save, but its
// index lives in shared memory: every program using the file must be on the
// same computer, so never on a network file system.
enum class SqliteJournal {
    Wal,       // write-ahead log
    Rollback,  // the rollback journal: a file found in WAL is turned back
    AsFound,   // left as the file has it (its folder cannot be written)
};

// Whether a file system of this statfs(2) type is reached over a network or
// through FUSE (sshfs and the like), where shared memory spans one host only.
bool NetworkFileSystem(qint64 type);

// The journal for the file at path: WAL on a local file system in a folder
// that can be written, the rollback journal on a network one (or one whose
// kind cannot be told), the file's own otherwise.
SqliteJournal JournalFor(const QString &path);

// Sets synchronous=FULL, so that a save reported done survives a power
// loss, and asks for the journal. Another program holding the file keeps it
// in its mode until a later opening: the switch waits only briefly, and its
// failure is no failure of the connection. Returns the journal mode the
// connection now has ("wal", "delete", ...; "" when it could not be read).
QString ApplySqliteJournal(QSqlDatabase &db, SqliteJournal journal);

// Which file the name leads to now ("device:inode", "" when none): a restore
// by another program puts a new file under the name while a connection is
// still open on the old one.
QString SqliteFileIdentity(const QString &path);
