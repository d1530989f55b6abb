#pragma once
#include "reading/PageText.h"

// The seam between the programs and the loadable module that reads the words of bills
// (cartuvia_reading.so, over Poppler, Tesseract and Leptonica). The module knows nothing of
// bills: it gives words with their places; the field rules are the program's.
namespace reading {

class PageReader {
public:
    virtual ~PageReader() = default;
    virtual Document readFile(const QString &path, const Limits &limits,
                              const std::atomic_bool *cancel) const = 0;
    virtual Document readPicture(const QImage &picture, const Limits &limits,
                                 const std::atomic_bool *cancel) const = 0;
    virtual QImage renderPdfPage(const QString &path, int number, double dpi,
                                 int maxSide) const = 0;
};

// Raised whenever PageReader or the structures it hands over change.
constexpr int kReaderApi = 1;
inline constexpr char kReaderModuleName[] = "cartuvia_reading.so";
inline constexpr char kReaderEntry[] = "cartuvia_reading_reader";
using ReaderEntry = const PageReader *(*)(int api);

} // namespace reading
