#pragma once

#include <QChar>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>

// One line of a load client's log per operation, tab-separated:
//   start ms, end ms, sequence, kind, outcome, remark, item, amount, target, attempts, messages
// kind: quick | backfill | correct | delete
// outcome: saved (the program said so), failed (it said it could not), gone
// (the target was no longer listed or the editor said it was deleted)
// remark: the unique remark of the entry written (quick, backfill, correct)
// target: the remark of the entry corrected or deleted
// messages: every message box text shown during the operation, "|" between
// them, a line break written as "\r".
namespace LoadLog {

struct Op {
    qint64 startMs = 0;
    qint64 endMs = 0;
    int seq = 0;
    QString kind;
    QString outcome;
    QString remark;
    QString item;
    double amount = 0;
    QString target;
    int attempts = 0;
    QStringList messages;
};

inline QString Escape(QString s)
{
    s.replace(QChar(13), QStringLiteral("\\r"));
    s.replace(QChar(10), QStringLiteral("\\n"));
    s.replace(QLatin1Char('\t'), QLatin1Char(' '));
    s.replace(QLatin1Char('|'), QLatin1Char('/'));
    return s;
}

inline QString Unescape(QString s)
{
    s.replace(QStringLiteral("\\r"), QString(QChar(13)));
    s.replace(QStringLiteral("\\n"), QString(QChar(10)));
    return s;
}

inline QString Format(const Op &op)
{
    QStringList msgs;
    for (const QString &m : op.messages)
        msgs << Escape(m);
    return QStringList{QString::number(op.startMs),
                       QString::number(op.endMs),
                       QString::number(op.seq),
                       op.kind,
                       op.outcome,
                       Escape(op.remark),
                       Escape(op.item),
                       QString::number(op.amount, 'g', 17),
                       Escape(op.target),
                       QString::number(op.attempts),
                       msgs.join(QLatin1Char('|'))}
        .join(QLatin1Char('\t'));
}

inline bool Parse(const QString &line, Op &op)
{
    const QStringList f = line.split(QLatin1Char('\t'));
    if (f.size() != 11)
        return false;
    op.startMs = f.at(0).toLongLong();
    op.endMs = f.at(1).toLongLong();
    op.seq = f.at(2).toInt();
    op.kind = f.at(3);
    op.outcome = f.at(4);
    op.remark = f.at(5);
    op.item = f.at(6);
    op.amount = f.at(7).toDouble();
    op.target = f.at(8);
    op.attempts = f.at(9).toInt();
    op.messages.clear();
    if (!f.at(10).isEmpty())
        for (const QString &m : f.at(10).split(QLatin1Char('|')))
            op.messages << Unescape(m);
    return true;
}

inline QList<Op> Read(const QString &path, int *badLines = nullptr)
{
    QList<Op> ops;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return ops;
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    int bad = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty())
            continue;
        Op op;
        if (Parse(line, op))
            ops << op;
        else
            ++bad;
    }
    if (badLines)
        *badLines = bad;
    return ops;
}

// The remark of entry n of client c: unique within the ledger and never a
// part of another one (fixed width), so a "contains" filter finds it alone.
inline QString Remark(int client, int seq)
{
    return QStringLiteral("c%1n%2").arg(client).arg(seq, 4, 10, QLatin1Char('0'));
}

}  // namespace LoadLog
