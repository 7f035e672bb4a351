#include "core/Schema.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

// The resource lives in a static library: register it before first use.
static void InitSchemaResource()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(schema);
        return true;
    }();
    (void)done;
}

QStringList SchemaStatements(const QString &script)
{
    QStringList statements;
    QString current;
    const auto flush = [&] {
        const QString s = current.trimmed();
        if (!s.isEmpty())
            statements << s;
        current.clear();
    };
    // Inside a $$ … $$ body (a function's, a DO block's) ";" ends no statement.
    bool body = false;
    for (const QString &rawLine : script.split(QLatin1Char('\n'))) {
        QString line = rawLine;
        if (!body) {
            const qsizetype comment = line.indexOf(QLatin1String("--"));
            if (comment >= 0)
                line.truncate(comment);
            if (line.trimmed().compare(QLatin1String("GO"), Qt::CaseInsensitive) == 0) {
                flush();
                continue;
            }
        }
        qsizetype start = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line.at(i) == QLatin1Char('$') && i + 1 < line.size() && line.at(i + 1) == QLatin1Char('$')) {
                body = !body;
                ++i;
            } else if (!body && line.at(i) == QLatin1Char(';')) {
                current += line.mid(start, i - start);
                flush();
                start = i + 1;
            }
        }
        current += line.mid(start) + QLatin1Char('\n');
    }
    flush();
    return statements;
}

namespace {
// The SQLite schema shipped with the program.
QString SqliteSchemaScript()
{
    InitSchemaResource();
    QFile f(QStringLiteral(":/qingbu/sql/sqlite.sql"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}
}  // namespace

bool HasSchemaTables(const QSqlDatabase &db)
{
    const QStringList tables = db.tables(QSql::Tables);
    for (const char *name : {"ZbLst", "UsrLst", "Zhang"})
        if (!tables.contains(QLatin1String(name), Qt::CaseInsensitive))
            return false;
    return true;
}

namespace {
// A file made by an earlier version lacks the indexes added since: each one
// missing is made once (a first open of a large file takes a moment longer),
// and those replaced since are dropped after that. The program works without
// them, so one that cannot be made (a read-only file, a unique key that old
// rows break) is left out.
void AddMissingIndexes(QSqlDatabase &db, const QStringList &statements)
{
    static const QRegularExpression index(QStringLiteral("^CREATE (UNIQUE )?INDEX IF NOT EXISTS (\\w+) "),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression dropped(QStringLiteral("^DROP INDEX IF EXISTS (\\w+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QSqlQuery known(db);
    if (!known.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index'")))
        return;
    QSet<QString> present;
    while (known.next())
        present.insert(known.value(0).toString().toLower());
    for (const QString &s : statements) {
        const QRegularExpressionMatch m = index.match(s);
        if (!m.hasMatch() || present.contains(m.captured(2).toLower()))
            continue;
        QSqlQuery q(db);
        (void)q.exec(s);
    }
    for (const QString &s : statements) {
        const QRegularExpressionMatch m = dropped.match(s);
        if (!m.hasMatch() || !present.contains(m.captured(1).toLower()))
            continue;
        QSqlQuery q(db);
        (void)q.exec(s);
    }
}
}  // namespace

bool EnsureSqliteSchema(QSqlDatabase &db)
{
    if (HasSchemaTables(db)) {
        AddMissingIndexes(db, SchemaStatements(SqliteSchemaScript()));
        return true;
    }
    const QStringList statements = SchemaStatements(SqliteSchemaScript());
    if (statements.isEmpty())
        return false;
    if (!db.transaction())
        return false;
    for (const QString &s : statements) {
        QSqlQuery q(db);
        if (!q.exec(s)) {
            db.rollback();
            return false;
        }
    }
    return db.commit() && HasSchemaTables(db);
}

std::optional<QString> SqliteDamage(QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA quick_check(1)"))) {
        // Busy (5) and locked (6) say nothing about the file.
        const int code = q.lastError().nativeErrorCode().toInt() & 0xff;
        if (code == 5 || code == 6)
            return std::nullopt;
        const QString text = q.lastError().databaseText();
        return text.isEmpty() ? q.lastError().text() : text;
    }
    if (!q.next())
        return QString();
    const QString verdict = q.value(0).toString();
    return verdict == QLatin1String("ok") ? QString() : verdict;
}

bool SqliteHasIndex(QSqlDatabase &db, const QString &name)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?")))
        return false;
    q.addBindValue(name);
    return q.exec() && q.next();
}
