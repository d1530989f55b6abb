// The valid-date test: any text, read against several current years, answers without a fault
// or a hang; a date it accepts is a real calendar date, and written back it reads the same.
#include "archive/DateText.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size));
    for (int year : {2024, 1, 9999, 2050}) {
        const auto d = datetext::parse(text, year);
        if (!d)
            continue;
        if (!d->isValid() || d->year() < 1 || d->year() > 9999)
            std::abort();
        if (d->year() >= 1000 && datetext::parse(datetext::write(*d), year) != d)
            std::abort();
    }
    return 0;
}
