#pragma once
#include <QString>
#include <optional>

// The password cipher: a small stream cipher over the low 8 bits of each character with a
// 16-bit running key. Its three constants are build settings, shared by both directions and by
// the installation's initial store.
namespace Crypt {

// Two upper-case hexadecimal digits per character; the empty text gives the empty text.
QString Encrypt(const QString &plain);
// The plain text of a cipher text (either letter case; an odd last digit is ignored), or
// nothing when a digit pair is not hexadecimal.
std::optional<QString> Decrypt(const QString &cipher);

} // namespace Crypt
