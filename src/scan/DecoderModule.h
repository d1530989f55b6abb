#pragma once
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The seam between the programs and the loadable module that decodes the codes of pictures
// and PDF pages (cartuvia_scan.so, over zxing-cpp and Qt PDF). The programs load the module on
// first use only: starting them, and every command that reads no picture, costs nothing of
// those libraries. The module knows nothing of payment codes; the program tells it when the
// texts found so far are enough.
namespace scan {

// True when the texts read so far hold what the caller looks for: the decoder stops there.
using Enough = std::function<bool(const QStringList &texts)>;

class TextDecoder {
public:
    virtual ~TextDecoder() = default;
    // Every text the decoder finds in the picture, trying harder until `enough` says so.
    virtual QStringList pictureTexts(const QImage &picture, const Enough &enough) const = 0;
    // The texts of each page of a PDF file, in page order; false when the file does not open
    // as a PDF.
    virtual bool pdfTexts(const QString &path, const Enough &enough,
                          QList<QStringList> &pages) const = 0;
    // The texts of a picture file (JPEG, PNG, BMP, as Qt reads them, the camera's orientation
    // applied); false when the file is not a picture. Reading the file here keeps the
    // command-line tool free of the graphics libraries.
    virtual bool pictureFileTexts(const QString &path, const Enough &enough,
                                  QStringList &texts) const = 0;
};

// Raised whenever TextDecoder changes: a module built for another version serves nothing.
constexpr int kDecoderApi = 2;
// The file name of the module and its one exported function, which gives the module's decoder
// (owned by the module) or null for another interface version.
inline constexpr char kDecoderModuleName[] = "cartuvia_scan.so";
inline constexpr char kDecoderEntry[] = "cartuvia_scan_decoder";
using DecoderEntry = const TextDecoder *(*)(int api);

} // namespace scan
