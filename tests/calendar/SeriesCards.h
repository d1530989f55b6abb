#pragma once
#include "TestSupport.h"

// A complete card of a series: the sample card with its holder, bill type, due date and amount.
inline TScheda seriesCard(const QString &holder, const QString &type, const QString &due,
                          const QString &amount) {
    return cardWith({{Field::Intestatario, holder},
                     {Field::TipoBolletta, type},
                     {Field::DataSca, due},
                     {Field::Importo, amount}});
}
