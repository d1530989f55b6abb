#pragma once
#include "TestSupport.h"

// A complete card of a series: the sample card with its holder, bill type, due date and amount.
inline TScheda seriesCard(const QString &holder, const QString &type, const QString &due,
                          const QString &amount) {
    TScheda c = sampleCard(1);
    c[Field::Intestatario] = holder;
    c[Field::TipoBolletta] = type;
    c[Field::DataSca] = due;
    c[Field::Importo] = amount;
    return c;
}
