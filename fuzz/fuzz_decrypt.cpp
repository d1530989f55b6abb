// needs: app/Crypt.cpp
// Decrypt: any text deciphers or fails without a fault; what it gives has one character per
// digit pair, each of code 0-255, and enciphered again gives the same digits (upper-cased, an
// odd last digit dropped).
#include "app/Crypt.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString cipher = QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto plain = Crypt::Decrypt(cipher);
    if (!plain)
        return 0;
    if (plain->size() != cipher.size() / 2)
        std::abort();
    for (QChar c : *plain)
        if (c.unicode() > 255)
            std::abort();
    if (Crypt::Encrypt(*plain) != cipher.left(plain->size() * 2).toUpper())
        std::abort();
    return 0;
}
