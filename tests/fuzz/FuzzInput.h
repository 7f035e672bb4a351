#pragma once

#include <QString>
#include <cstdint>
#include <cstring>

// Splits the fuzzer's bytes into the values a target needs.
class FuzzInput {
public:
    FuzzInput(const uint8_t *data, size_t size) : p_(data), n_(size) {}
    // A small integer from the next byte (0 when the input is used up).
    int byte()
    {
        if (!n_)
            return 0;
        --n_;
        return *p_++;
    }
    double number()
    {
        double d = 0;
        if (n_ >= sizeof d) {
            std::memcpy(&d, p_, sizeof d);
            p_ += sizeof d;
            n_ -= sizeof d;
        }
        return d;
    }
    // The rest as UTF-8 text (invalid sequences become U+FFFD).
    QString text() const
    {
        return QString::fromUtf8(reinterpret_cast<const char *>(p_), static_cast<qsizetype>(n_));
    }
    // Text up to the first zero byte; the input moves past it.
    QString part()
    {
        const uint8_t *end = static_cast<const uint8_t *>(std::memchr(p_, 0, n_));
        const size_t len = end ? static_cast<size_t>(end - p_) : n_;
        QString s = QString::fromUtf8(reinterpret_cast<const char *>(p_), static_cast<qsizetype>(len));
        const size_t used = end ? len + 1 : len;
        p_ += used;
        n_ -= used;
        return s;
    }

private:
    const uint8_t *p_;
    size_t n_;
};

#define FUZZ_CHECK(cond)                                                                  \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            fprintf(stderr, "invariant failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            abort();                                                                      \
        }                                                                                 \
    } while (0)
