// The text grid's cells on arbitrary text and widths.
#include <QCoreApplication>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "FuzzInput.h"
#include "core/TextUtil.h"
#include "grid/Grid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    const int w = 90 + (in.byte() * 256 + in.byte()) % 6000;
    const double q = in.number();
    const QString text = CleanTxt(in.text());

    // A text cell without its bar is exactly the smallest multiple of 90 units
    // at least as wide as asked.
    const QString cell = GridTextCell(text, w);
    FUZZ_CHECK(cell.endsWith(QChar(0x2502)));
    const int want = (w + 89) / 90 * 90;
    FUZZ_CHECK(GridWidth(cell.left(cell.size() - 1)) == want);
    FUZZ_CHECK(!cell.left(cell.size() - 1).contains(QChar(0x2502)));

    if (std::isfinite(q) && std::fabs(q) < 1e15) {
        const QString field = GridNumberField(q);
        FUZZ_CHECK(GridWidth(field) >= 1000);
        FUZZ_CHECK(field.trimmed() == NumStr(q));
        FUZZ_CHECK(GridNumberCell(q) == field + QChar(0x2502));
    }
    return 0;
}
