// Payment code payloads, as a decoder hands them over from any picture a user opens: any text
// parses or fails without a fault, and a code that parses never holds more than the card's
// boxes take, nor an amount that the amount box would not read back.
// needs: scan/PaymentCode.cpp
#include "archive/Amount.h"
#include "scan/PaymentCode.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString payload =
        QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto code = scan::parsePayload(payload);
    if (!code)
        return 0;
    if (code->notice.size() != 18 || !scan::noticeCheckOk(code->notice))
        std::abort();
    if (code->amountCents <= 0 || code->amountCents > 9999999999LL)
        std::abort();
    const QString amountText = scan::amountText(code->amountCents);
    if (amount::normalise(amountText) != amountText || amountText.size() > 12)
        std::abort();
    for (const auto &[field, value] : scan::cardValues(*code)) {
        if (value.isEmpty() || value.size() > fieldSpec(field).capacity)
            std::abort();
        for (QChar c : value)
            if (c.unicode() < 32)
                std::abort();
    }
    if (scan::fillQuestion(*code).isEmpty())
        std::abort();
    return 0;
}
