// Card record decoding: any 2662 bytes (a short input is padded with zeros) decode without a
// fault; decoding into a reused card equals a fresh decode; a decoded card stored again and
// read back is the same card.
#include "archive/TScheda.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    char record[kRecordSize] = {};
    std::memcpy(record, data, std::min<size_t>(size, kRecordSize));
    const TScheda card = TScheda::decode(record);

    static TScheda reused; // keeps the buffers of the previous input
    reused.decodeFrom(record);
    if (!(reused == card))
        std::abort();
    for (int i = 0; i < kFieldCount; ++i) {
        if (decodeField(record, Field(i)) != card.fields[i])
            std::abort();
        if (decodeFieldRaw(record, Field(i)).size() > fieldSpec(i).capacity)
            std::abort();
    }

    char again[kRecordSize];
    card.encode(again);
    if (!(TScheda::decode(again) == card))
        std::abort();
    return 0;
}
