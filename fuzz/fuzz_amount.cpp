// Amount reading and normalisation: any text reads or fails without a fault; the normalised
// text always reads back as a number, and normalising it again changes nothing.
#include "archive/Amount.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto x = amount::read(text);
    if (x)
        amount::writeNumber(*x);
    const QString normal = amount::normalise(text);
    const auto back = amount::read(normal);
    if (!back || !std::isfinite(*back))
        std::abort();
    if (amount::normalise(normal) != normal)
        std::abort();
    return 0;
}
