// The field reader of bills: any words with any boxes, on one or two pages, give fields without
// a fault or a hang; every value it fills has its field's form and fits its field, and every
// value's source names a page of the document.
// needs: reading/BillFields.cpp
#include "archive/Amount.h"
#include "archive/DateText.h"
#include "reading/BillFields.h"

#include <cstdint>
#include <cstdlib>

// The input, word after word: the page (one bit), the box (four bytes, in points of an A4
// page), the text's length (one byte) and the text (UTF-8).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    reading::Document d;
    d.pages.resize(2);
    for (int i = 0; i < 2; ++i) {
        d.pages[i].number = i + 1;
        d.pages[i].size = QSizeF(595, 842);
    }
    size_t at = 0;
    while (at + 6 <= size && d.pages[0].words.size() + d.pages[1].words.size() < 2000) {
        const int page = data[at] & 1;
        const QRectF box(data[at + 1] * 2.4, data[at + 2] * 3.3, 1 + data[at + 3] / 4.0,
                         1 + data[at + 4] / 16.0);
        const size_t length = std::min<size_t>(data[at + 5], size - at - 6);
        const QString text =
            QString::fromUtf8(reinterpret_cast<const char *>(data + at + 6), qsizetype(length));
        at += 6 + length;
        d.pages[page].words << reading::Word{text, box};
    }
    const reading::BillFields f = reading::readFields(d);
    for (int i = 0; i < kFieldCount; ++i)
        if (f.card.fields[size_t(i)].size() > fieldSpec(i).capacity)
            std::abort();
    if (!f.card[Field::Importo].isEmpty() && !amount::read(f.card[Field::Importo]))
        std::abort();
    for (Field date : {Field::DataSca, Field::DataFat})
        if (!f.card[date].isEmpty() && !datetext::isValid(f.card[date]))
            std::abort();
    // Instalments: two or more, each with an amount and a due date of their forms, in order.
    if (f.instalments.size() == 1)
        std::abort();
    for (const reading::Instalment &i : f.instalments)
        if (!amount::read(i.amount) || !datetext::isValid(i.due) || i.number < 1)
            std::abort();
    const QString pod = f.card[Field::CodPod];
    if (!pod.isEmpty() && reading::form::pod(pod) != pod && reading::form::pdr(pod) != pod)
        std::abort();
    for (const reading::ValueSource &s : f.sources)
        if (s.page < 0 || s.page > 2)
            std::abort();
    return 0;
}
