/*
 * Turns delimited text into records in one forward pass and offers two quick looks at the text
 * beforehand. CountLines serves bytes and UTF-16 text through one template and knows nothing of
 * quotes, so a break inside a quoted field counts as well. DetectSeparator reads no further than
 * the first record; ReadCsv passes its answer on to SplitDelimited. No state is kept between
 * calls.
 */
#include "importer/DelimitedText.h"

#include <QByteArrayView>

namespace {

bool IsBreak(char16_t c)
{
    return c == u'\r' || c == u'\n';
}

// A field of blanks is text here, so a last row that holds a single space is kept.
bool AllEmpty(const QStringList &row)
{
    for (const QString &f : row)
        if (!f.isEmpty())
            return false;
    return true;
}

// CR LF must count once: in "a\r\nb\n" the last break is cut off, the CR is passed over because LF
// follows, the LF counts, and the result is 2.
template <typename Char>
qsizetype CountLinesOf(const Char *p, qsizetype n)
{
    while (n > 0 && (p[n - 1] == Char('\r') || p[n - 1] == Char('\n')))
        --n;
    if (n == 0)
        return 0;
    qsizetype lines = 1;
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] == Char('\n'))
            ++lines;
        else if (p[i] == Char('\r') && p[i + 1] != Char('\n'))
            ++lines;  // p[i + 1] exists: the text does not end with a break
    }
    return lines;
}

}  // namespace

qsizetype CountLines(QByteArrayView bytes)
{
    return CountLinesOf(bytes.data(), bytes.size());
}

qsizetype CountLines(QStringView text)
{
    return CountLinesOf(text.utf16(), text.size());
}

QChar DetectSeparator(QStringView text)
{
    int comma = 0, semicolon = 0, tab = 0;
    bool quoted = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'"') {
            // A doubled quote flips the flag twice and so leaves it as it was.
            quoted = !quoted;
        } else if (!quoted) {
            if (IsBreak(u))
                break;
            comma += u == u',';
            semicolon += u == u';';
            tab += u == u'\t';
        }
    }
    // A later candidate must hold strictly more, so on a tie the order is comma, semicolon, tab.
    // "a;b;c,5" holds two semicolons and one comma and gives the semicolon.
    QChar best = u',';
    int most = comma;
    if (semicolon > most) {
        best = u';';
        most = semicolon;
    }
    if (tab > most)
        best = u'\t';
    return best;
}

DelimitedRecords SplitDelimited(QStringView text, QChar separator, QuoteRule rule)
{
    DelimitedRecords out;
    const QChar *p = text.data();
    const QChar *const end = p + text.size();
    const char16_t sep = separator.unicode();
    int line = 1;
    // Lenient reading: after one quote was left open, quotes are text.
    bool quotesAreText = false;

    auto fieldEnd = [&](const QChar *from) {
        while (from < end && from->unicode() != sep && !IsBreak(from->unicode()))
            ++from;
        return from;
    };

    while (p < end) {
        QStringList row;
        const int start = line;
        // One turn reads one field. p stands at the field's first character and moves on only when
        // the field is complete, which lets a field be read a second time.
        for (;;) {
            if (p < end && p->unicode() == u'"' && !quotesAreText) {
                const int quoteLine = line;
                QString value;
                const QChar *q = p + 1;
                const QChar *chunk = q;
                bool closed = false;
                while (q < end) {
                    const char16_t c = q->unicode();
                    if (c == u'"') {
                        value.append(chunk, q - chunk);
                        // The text before the pair is already in value; one quote is added and the
                        // next chunk starts behind both.
                        if (q + 1 < end && q[1].unicode() == u'"') {
                            value.append(u'"');
                            q += 2;
                            chunk = q;
                            continue;
                        }
                        ++q;
                        closed = true;
                        break;
                    }
                    if (IsBreak(c)) {
                        value.append(chunk, q - chunk);
                        value.append(u'\n');
                        if (c == u'\r' && q + 1 < end && q[1].unicode() == u'\n')
                            ++q;
                        ++q;
                        ++line;
                        chunk = q;
                        continue;
                    }
                    ++q;
                }
                if (!closed) {
                    if (rule == QuoteRule::Strict) {
                        // Records read before the open quote are thrown away too, so the caller
                        // never gets half a file.
                        out = DelimitedRecords();
                        out.openQuoteLine = quoteLine;
                        return out;
                    }
                    // Read the field again with its quote as text.
                    quotesAreText = true;
                    // p still stands at the quote, so the next turn reads it as plain text. The
                    // breaks passed in the failed try are taken back from line. As the flag stays
                    // set, this happens at most once per text.
                    line = quoteLine;
                    continue;
                }
                // Text between the closing quote and the separator stays
                // with the field, as spreadsheets read it.
                const QChar *t = fieldEnd(q);
                value.append(q, t - q);
                row.append(value);
                p = t;
            } else {
                const QChar *t = fieldEnd(p);
                row.append(QString(p, t - p));
                p = t;
            }
            // A separator promises another field even at the end of the text: "a," gives "a" and
            // an empty field.
            if (p < end && p->unicode() == sep) {
                ++p;
                continue;
            }
            break;
        }
        if (p < end) {
            if (p->unicode() == u'\r' && p + 1 < end && p[1].unicode() == u'\n')
                ++p;
            ++p;
            ++line;
        }
        out.rows.append(std::move(row));
        out.lines.append(start);
    }
    // rows and lines are shortened together, as they share one index. Empty records further up
    // stay.
    while (!out.rows.isEmpty() && AllEmpty(out.rows.last())) {
        out.rows.removeLast();
        out.lines.removeLast();
    }
    return out;
}
