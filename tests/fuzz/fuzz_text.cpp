// CleanTxt, ParseDate, NumStr and the Like matcher on arbitrary input.
#include <QCoreApplication>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "FuzzInput.h"
#include "core/Pattern.h"
#include "core/TextUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    // An empty input gives byte() 0 and so runs the CleanTxt case on an empty text.
    const int mode = in.byte() % 4;
    switch (mode) {
        case 0: {
            const QString s = in.text();
            const QString c = CleanTxt(s);
            for (const QChar ch : c) {
                FUZZ_CHECK(ch != QLatin1Char('\'') && ch != QChar(10) && ch != QChar(13) &&
                           ch != QLatin1Char(','));
                FUZZ_CHECK(ch != QChar(0x2502) && ch != QChar(0x2500));
            }
            // Outer blanks go unless removed characters uncover new ones.
            if (!s.contains(QLatin1Char('\'')) && !s.contains(QChar(10)) && !s.contains(QChar(13)))
                FUZZ_CHECK(!c.startsWith(QLatin1Char(' ')) && !c.endsWith(QLatin1Char(' ')));
            FUZZ_CHECK(c.size() <= s.size());
            break;
        }
        case 1: {
            QString s = in.text();
            const QDateTime d = ParseDate(s);
            FUZZ_CHECK(d.date().isValid());
            // text() does not move the input on, so it still yields the original text here,
            // although ParseDate has written the cleaned text back into s.
            FUZZ_CHECK(s == CleanTxt(in.text()));
            break;
        }
        case 2: {
            const double x = in.number();
            // Fewer than eight bytes left make x 0, which passes this filter and is checked like
            // any other number.
            if (!std::isfinite(x) || std::fabs(x) > 1e15 || (x != 0 && std::fabs(x) < 1e-8))
                break;  // quantities typed in the program have a few digits and decimals
            const QString s = NumStr(x);
            FUZZ_CHECK(!s.isEmpty());
            FUZZ_CHECK(!s.startsWith(QLatin1Char('.')) && !s.startsWith(QStringLiteral("-.")));
            FUZZ_CHECK(!s.startsWith(QLatin1Char('+')));
            const qsizetype dot = s.indexOf(QLatin1Char('.'));
            if (dot >= 0) {
                // For "0.25" the point is at 1 and the length is 4, so 4 - 1 - 1 = 2 decimals.
                FUZZ_CHECK(s.size() - dot - 1 <= 8);
                FUZZ_CHECK(!s.endsWith(QLatin1Char('0')) && !s.endsWith(QLatin1Char('.')));
            }
            bool ok = false;
            const double back = s.toDouble(&ok);
            FUZZ_CHECK(ok);
            // Half a unit of the eighth decimal covers the rounding; the relative part takes over
            // for large values, where 1e15 allows a difference of about 10.
            FUZZ_CHECK(std::fabs(back - x) <= 5e-9 + std::fabs(x) * 1e-14);
            break;
        }
        case 3: {
            // part() must run first: text() takes whatever follows its zero byte.
            const QString text = in.part();
            const QString pattern = in.text();
            (void)LikeMatch(text, pattern);
            FUZZ_CHECK(LikeMatch(text, QStringLiteral("*")));
            bool plain = true;
            for (const QChar ch : text)
                plain = plain && !QStringLiteral("*?#[").contains(ch);
            if (plain) {
                FUZZ_CHECK(LikeMatch(text, text));
                // pattern serves here as an arbitrary tail of the text, which the final * has to
                // swallow even when it is empty.
                FUZZ_CHECK(LikeMatch(text + pattern, text + QLatin1Char('*')));
            }
            break;
        }
    }
    return 0;
}
