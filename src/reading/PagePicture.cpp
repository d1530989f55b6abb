// The reading of pictures in memory and the drawing of PDF pages: apart from the reading of
// files, so that the command-line tool, which uses neither, links no graphics library.
#include "reading/LoadedReader.h"
#include "reading/PageText.h"

namespace reading {

Document readPicture(const QImage &picture, const Limits &limits, const std::atomic_bool *cancel) {
    const LoadedModule &m = loadedModule();
    if (!m.reader) {
        Document d;
        d.error = m.error;
        return d;
    }
    return m.reader->readPicture(picture, limits, cancel);
}

QImage renderPdfPage(const QString &path, int number, double dpi, int maxSide) {
    const LoadedModule &m = loadedModule();
    return m.reader ? m.reader->renderPdfPage(path, number, dpi, maxSide) : QImage();
}

} // namespace reading
