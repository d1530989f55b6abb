#pragma once
#include <QByteArray>
#include <QString>

// Windows-1252, the code page of every text field in the archive and of the export file.
namespace cp1252 {

// One byte for one character: a character the code page lacks becomes the closest one it has
// ("ő" -> "o", "Ł" -> "L", a non-breaking hyphen -> "-"), else "?" (Chinese, emoji). A surrogate pair counts as one character.
QByteArray encode(const QString &text);
// Appends the encoding of text to out, stopping after maxBytes bytes. Returns bytes written.
int encodeInto(const QString &text, char *out, int maxBytes);

QString decode(const char *bytes, int length);
// Decodes into out, reusing its buffer when it is big enough: no allocation in hot loops.
void decodeInto(const char *bytes, int length, QString &out);
inline QString decode(const QByteArray &bytes) { return decode(bytes.constData(), int(bytes.size())); }

// The byte for one character, or 0 when the code page has none (NUL maps to 0 as well).
unsigned char byteFor(char16_t ch);
QChar charFor(unsigned char byte);

} // namespace cp1252
