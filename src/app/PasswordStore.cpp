/*
 * Finds and replaces one value in INI text, and reads and writes the file that holds it. The INI
 * functions work on bytes in memory and share splitLines() for the line rules; readValue() and
 * writeValue() add the file access and the fixed section and key. A write goes through the whole
 * old text, so that the other entries survive it.
 */
#include "app/PasswordStore.h"

#include "archive/ProgramFolder.h"
#include "archive/SafeFile.h"
#include "archive/Text.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

namespace {

const QString kSection = QStringLiteral("Accesso");
const QString kKey = QStringLiteral("Valore");

// Only a-z is folded, so accented letters must match exactly; " valore " equals "VALORE".
bool sameName(const QString &a, const QString &b) {
    return text::upperAscii(a.trimmed()) == text::upperAscii(b.trimmed());
}

// The section name of a "[name]" line, or nothing for any other line.
std::optional<QString> sectionOf(const QString &line) {
    const QString t = line.trimmed();
    if (t.size() >= 2 && t.startsWith(u'[') && t.endsWith(u']'))
        return t.mid(1, t.size() - 2);
    return std::nullopt;
}

bool isKeyLine(const QString &line, const QString &key) {
    // The first "=" ends the name, so a value may itself contain "=". A line without one is never
    // a key line.
    const qsizetype eq = line.indexOf(u'=');
    return eq >= 0 && sameName(line.left(eq), key);
}

constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";

// The file's lines, without the UTF-8 mark that may open it (`mark` tells whether it did).
QList<QString> splitLines(const QByteArray &ini, QByteArray *lineEnd, bool *mark = nullptr) {
    QByteArray bytes = ini;
    const bool marked = bytes.startsWith(kUtf8Mark);
    // Left in place, the mark would stand before the "[" of a first line and hide that section.
    if (marked)
        bytes.remove(0, 3);
    if (mark)
        *mark = marked;
    *lineEnd = (bytes.contains("\r\n") || bytes.isEmpty() || !bytes.contains('\n')) ? "\r\n" : "\n";
    QList<QString> lines;
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        // Latin-1 maps each byte to one character and back, so untouched lines keep their bytes
        // whatever their encoding.
        lines.append(QString::fromLatin1(line));
    }
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the final line end
    return lines;
}

} // namespace

namespace passwordstore {

QString path() {
    return programfolder::file(QString::fromLatin1(kFileName));
}

QString iniValue(const QByteArray &ini, const QString &section, const QString &key) {
    QByteArray lineEnd;
    bool inSection = false;
    for (const QString &line : splitLines(ini, &lineEnd)) {
        if (const auto name = sectionOf(line)) {
            // A section that reappears further down is entered again, and the first matching key
            // line wins.
            inSection = sameName(*name, section);
            continue;
        }
        if (inSection && isKeyLine(line, key))
            return line.mid(line.indexOf(u'=') + 1).trimmed();
    }
    return {};
}

QByteArray iniWithValue(const QByteArray &ini, const QString &section, const QString &key,
                        const QString &value) {
    QByteArray lineEnd;
    bool mark = false;
    QList<QString> lines = splitLines(ini, &lineEnd, &mark);
    const QString entry = key + u'=' + value;
    qsizetype sectionAt = -1;
    // For the lines "[Accesso]", "A=1", "", "[Altro]" this ends as 2, so a new entry goes above
    // the blank line and not against the next section.
    qsizetype insertAt = -1; // after the section's last non-blank line
    bool done = false;
    for (qsizetype i = 0; i < lines.size() && !done; ++i) {
        if (const auto name = sectionOf(lines[i])) {
            if (sectionAt >= 0)
                break; // past our section
            if (sameName(*name, section)) {
                sectionAt = i;
                insertAt = i + 1;
            }
            continue;
        }
        if (sectionAt < 0)
            continue;
        if (isKeyLine(lines[i], key)) {
            lines[i] = entry;
            done = true;
        } else if (!lines[i].trimmed().isEmpty()) {
            insertAt = i + 1;
        }
    }
    // Reached without a key line in two cases: the section exists and gets the entry at insertAt,
    // or both go at the end of the file.
    if (!done) {
        if (sectionAt >= 0) {
            lines.insert(insertAt, entry);
        } else {
            lines.append(u'[' + section + u']');
            lines.append(entry);
        }
    }
    // The mark stays: without it, a second mark behind it would open the file next time.
    QByteArray out = mark ? QByteArray(kUtf8Mark) : QByteArray();
    for (const QString &line : lines)
        out += line.toLatin1() + lineEnd;
    return out;
}

std::optional<QString> readValue(const QString &file) {
    // A missing file gives an empty text, which callers can tell from the nullopt of a failed
    // read.
    if (!QFileInfo::exists(file))
        return QString();
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray ini = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    return iniValue(ini, kSection, kKey);
}

bool writeValue(const QString &value, const QString &file) {
    QByteArray old;
    if (QFileInfo::exists(file)) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        old = f.readAll();
    }
    const QByteArray content = iniWithValue(old, kSection, kKey, value);
    return safefile::write(file, content);
}

QString normalise(const QString &typed) {
    // Upper-casing touches a-z only, so "è" stays as typed.
    return text::trim(text::upperAscii(typed));
}

// Encrypt() keeps only the low 8 bits: "€" (0x20AC) would come back as 0xAC. The empty text
// passes.
bool fitsCipher(const QString &text) {
    for (QChar c : text)
        if (c.unicode() > 255)
            return false;
    return true;
}

} // namespace passwordstore
