#pragma once
#include <QImage>

struct Pix;

// Getting a picture of a page ready for Tesseract, which reads best a flat, evenly lit page
// without tilt, at about 300 dpi.
namespace reading {

// A scan or a drawn PDF page: the tilt straightened.
QImage prepareScan(const QImage &grey);

// A phone photo: the page found by its four corners and set straight (perspective), the light
// evened out, the tilt straightened, brought to about 300 dpi.
QImage preparePhoto(const QImage &grey);

// Between Leptonica's pictures and Qt's (grey only; any depth is turned to 8 bits).
Pix *toPix(const QImage &grey);
QImage fromPix(Pix *pix);

} // namespace reading
