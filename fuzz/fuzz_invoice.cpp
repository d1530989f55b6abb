// Invoice files as a user drops them, from anywhere: any bytes, taken as a bare XML, a signed
// .p7m in any wrapping or a ZIP (inside ZIPs), give cards or a reason without a fault, within
// the limits, and every card holds only what its fields take.
// needs: import/InvoiceSource.cpp
// needs: import/XmlTree.cpp
// needs: import/InvoiceCards.cpp
// needs: media/Attachments.cpp
#include "import/InvoiceCards.h"
#include "import/InvoiceSource.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    einvoice::Limits limits;
    // Small bounds, so that the fuzzer meets them instead of running out of memory.
    limits.memberSize = 1 << 20;
    limits.totalSize = 4 << 20;
    limits.ratioFrom = 64 << 10;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    einvoice::unpack(QStringLiteral("f"), QStringLiteral("f"), bytes, limits,
                     [&](einvoice::Piece &&piece) {
                         if (piece.error.isEmpty() == piece.xml.isEmpty())
                             std::abort();
                         if (!piece.error.isEmpty())
                             return;
                         const einvoice::Reading r = einvoice::readInvoice(piece.xml, limits);
                         if (r.error.isEmpty() == r.drafts.empty())
                             std::abort();
                         for (const einvoice::Draft &d : r.drafts)
                             if (einvoice::asStored(d.card) != d.card)
                                 std::abort();
                     });
    return 0;
}
