/*
 * Forwards document reading to a module loaded at run time, so callers never deal with loading.
 * Every entry point except the first-bytes check goes through one shared load result, holding
 * either a reader or an error text. A failed load comes back as a Document carrying that error.
 */
#include "reading/PageText.h"

#include "base/Modules.h"
#include "reading/LoadedReader.h"
#include "reading/ReaderModule.h"

#include <QFile>

namespace reading {

const LoadedModule &loadedModule() {
    // Initialised once, even with several threads calling; a failed load is kept too, so it isn't
    // retried until restart.
    static const LoadedModule m = [] {
        const modules::Module module{kReaderModuleName, kReaderEntry, "di lettura delle bollette"};
        LoadedModule l;
        if (const auto entry = modules::entry<ReaderEntry>(module, &l.error)) {
            // The module returns null unless its own kReaderApi equals this one: built with 2 and
            // asked for 1, it is refused.
            l.reader = entry(kReaderApi);
            if (!l.reader)
                l.error = modules::otherVersion(module);
        }
        return l;
    }();
    return m;
}

namespace {

Document failed(const QString &why) {
    Document d;
    d.error = why;
    return d;
}

} // namespace

bool readerAvailable(QString *why) {
    const LoadedModule &m = loadedModule();
    if (why)
        *why = m.error;
    return m.reader != nullptr;
}

Document readDocument(const QString &path, const Limits &limits, const std::atomic_bool *cancel) {
    const LoadedModule &m = loadedModule();
    if (!m.reader)
        return failed(m.error);
    return m.reader->readFile(path, limits, cancel);
}

bool isReadableKind(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(8);
    // The explicit length 4 keeps the zero byte; as a plain literal it would end at "MM" and match
    // too much.
    return head.startsWith("%PDF-") || head.startsWith("\x89PNG") ||
           head.startsWith("\xff\xd8\xff") || head.startsWith("II*") ||
           head.startsWith(QByteArray("MM\0*", 4)) || head.startsWith("BM");
}

} // namespace reading
