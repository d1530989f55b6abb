// needs: app/PasswordStore.cpp
// The password-store reader: any file text gives a value or nothing without a fault; setting
// the value and reading it back gives the value set, and leaves the other sections' values
// as they were.
#include "app/PasswordStore.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray ini(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString section = QStringLiteral("Accesso"), key = QStringLiteral("Valore");
    passwordstore::iniValue(ini, section, key);
    const QString other = passwordstore::iniValue(ini, QStringLiteral("Altro"), key);
    const QString value = QStringLiteral("0A1B2C3D");
    const QByteArray written = passwordstore::iniWithValue(ini, section, key, value);
    if (passwordstore::iniValue(written, section, key) != value)
        std::abort();
    if (passwordstore::iniValue(written, QStringLiteral("Altro"), key) != other)
        std::abort();
    return 0;
}
