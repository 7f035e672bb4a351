/*
 * Matches text against a wildcard pattern in two stages: the pattern is first split into tokens,
 * then the text is walked against them. Both are UTF-32, so a character outside the basic plane
 * counts as one for "?" and for sets. A star matches as little as possible at first and takes one
 * more character after each mismatch.
 */
#include "core/Pattern.h"

#include <QList>

namespace {

struct Token {
    enum Kind { Literal, Any, Digit, Set, Star } kind;
    char32_t ch = 0;
    bool negated = false;
    QList<QPair<char32_t, char32_t>> ranges;  // for Set
};

QList<Token> Tokenize(const QList<uint> &p)
{
    QList<Token> out;
    for (qsizetype i = 0; i < p.size(); ++i) {
        const char32_t c = p.at(i);
        if (c == U'*') {
            if (out.isEmpty() || out.last().kind != Token::Star)
                out.append(Token{Token::Star});
        } else if (c == U'?') {
            out.append(Token{Token::Any});
        } else if (c == U'#') {
            out.append(Token{Token::Digit});
        } else if (c == U'[') {
            // The search starts right after the bracket, so the first "]" always closes the list
            // and cannot be a member of it.
            qsizetype close = -1;
            for (qsizetype j = i + 1; j < p.size(); ++j)
                if (p.at(j) == U']') {
                    close = j;
                    break;
                }
            if (close < 0) {
                // A "[" that is never closed stands for itself.
                out.append(Token{Token::Literal, c});
                continue;
            }
            QList<uint> list = p.mid(i + 1, close - i - 1);
            i = close;
            if (list.isEmpty())
                continue;  // "[]" matches the empty text
            Token t{Token::Set};
            // A lone "!" is an ordinary member: "[!]" matches an exclamation mark.
            if (list.first() == U'!' && list.size() > 1) {
                t.negated = true;
                list.removeFirst();
            }
            for (qsizetype k = 0; k < list.size(); ++k) {
                const char32_t lo = list.at(k);
                // A hyphen makes a range only with a character on both sides. "[a-c]" gives the
                // range a to c, while "[a-]" gives the two members a and "-".
                if (k + 2 < list.size() && list.at(k + 1) == U'-') {
                    t.ranges.append({lo, char32_t(list.at(k + 2))});
                    k += 2;
                } else {
                    t.ranges.append({lo, lo});
                }
            }
            out.append(t);
        } else {
            out.append(Token{Token::Literal, c});
        }
    }
    return out;
}

bool MatchOne(const Token &t, char32_t c)
{
    switch (t.kind) {
        case Token::Literal:
            return c == t.ch;
        case Token::Any:
            return true;
        case Token::Digit:
            return c >= U'0' && c <= U'9';
        case Token::Set: {
            bool in = false;
            for (const auto &r : t.ranges)
                if (c >= r.first && c <= r.second) {
                    in = true;
                    break;
                }
            return in != t.negated;
        }
        case Token::Star:
            break;
    }
    return false;
}

}  // namespace

bool LikeMatch(const QString &text, const QString &pattern)
{
    const QList<uint> s = text.toUcs4();
    const QList<Token> p = Tokenize(pattern.toUcs4());
    // Greedy match with one backtrack point: the last "*" seen.
    qsizetype si = 0, pi = 0, starP = -1, starS = 0;
    while (si < s.size()) {
        if (pi < p.size() && p.at(pi).kind == Token::Star) {
            starP = pi++;
            starS = si;
        } else if (pi < p.size() && MatchOne(p.at(pi), s.at(si))) {
            ++si;
            ++pi;
        } else if (starP >= 0) {
            // For "aab" against "*ab", the star first takes nothing and "b" fails at index 1. The
            // star then takes the first "a", matching resumes at index 1 and succeeds.
            pi = starP + 1;
            si = ++starS;
        } else {
            return false;
        }
    }
    // Stars left over match the empty rest; any other leftover token means the text was too short.
    while (pi < p.size() && p.at(pi).kind == Token::Star)
        ++pi;
    return pi == p.size();
}
