#pragma once
#include "report/Report.h"

class QPainter;
class QPagedPaintDevice;

// Painting prepared pages: the same code draws on a printer, a PDF writer and the preview.
namespace report {

// Draws one page with the painter's origin at the printable area's corner; pixelsPerUnit is
// the device's pixels per 1/96 inch.
void paintPage(QPainter &painter, const PreparedPage &page, double pixelsPerUnit);

// Every page on a paged device (QPrinter, QPdfWriter), each with its own page layout.
// False when the device cannot be painted on.
bool paint(const PreparedReport &report, QPagedPaintDevice *device);

// A PDF file of the prepared pages, replaced atomically; false with a reason on failure.
bool writePdf(const PreparedReport &report, const QString &path, QString *error = nullptr);

} // namespace report
