// A bill read from a picture in memory (the editor's receipt photo): apart from the reading of
// files, so that the command-line tool, which never holds a picture, links no graphics library.
#include "reading/BillReader.h"

#include "scan/CodeReader.h"

namespace reading {

BillReading readBillPicture(const QImage &picture, const Limits &limits,
                            const std::atomic_bool *cancel, const QList<scan::PaymentCode> *known) {
    Document d = readPicture(picture, limits, cancel);
    QList<scan::PaymentCode> codes;
    if (known)
        codes = *known;
    else if (d.error.isEmpty() && scan::decoderAvailable())
        codes = scan::readPicture(picture);
    return fromDocument(std::move(d), codes);
}

} // namespace reading
