#pragma once
#include <QImage>
#include <QList>

#include <utility>

struct Pix;

// Getting a picture of a page ready for Tesseract, which reads best a flat, evenly lit page
// without tilt, at about 300 dpi.
namespace reading {

// A scan or a drawn PDF page: the tilt straightened.
QImage prepareScan(const QImage &grey);

// A phone photo: the page found by its four corners and set straight (perspective), the light
// evened out, the tilt straightened, brought to about 300 dpi.
QImage preparePhoto(const QImage &grey);

// Rows of a prepared page in `count` blocks of about the same amount of print, each cut in the
// middle of a blank band across the whole page, so that no word is cut and each block can be
// read on its own: [top, bottom) pairs, top to bottom, covering the page. Fewer blocks (one
// at least) when the page has no such band where a cut belongs. The cut depends only on the
// picture.
QList<std::pair<int, int>> readingBlocks(const QImage &grey, int count);

// Between Leptonica's pictures and Qt's (grey only; any depth is turned to 8 bits).
Pix *toPix(const QImage &grey);
QImage fromPix(Pix *pix);

} // namespace reading
