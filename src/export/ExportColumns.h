#pragma once
#include "archive/TScheda.h"

#include <array>

// The eighteen exported columns in file order, shared by every export format, with what a
// spreadsheet should make of each cell.
namespace exportcolumns {

enum class Kind {
    Text,   // plain text
    Code,   // digits that are a code, never a number: leading zeros stay
    Amount, // an amount text, a number with two decimals where it reads as one
    Date,   // a date text, a date where it reads as one
};

struct Column {
    Field field;
    const char *title;
    Kind kind;
};

constexpr int kCount = 18;

inline constexpr std::array<Column, kCount> kColumns = {{
    {Field::Conto, "Conto corrente n.", Kind::Code},
    {Field::Importo, "Importo in euro", Kind::Amount},
    {Field::Intestatario, "Intestatario C/C", Kind::Text},
    {Field::Causale, "Causale", Kind::Text},
    {Field::CodContratto, "Codice contratto", Kind::Code},
    {Field::CodPod, "Codice POD/PRD", Kind::Code},
    {Field::Esecutore, "Esecutore", Kind::Text},
    {Field::CodCliente, "Codice Cliente", Kind::Code},
    {Field::CodMigrazione, "Codice migrazione", Kind::Code},
    {Field::TipoBolletta, "Tipo bolletta", Kind::Text},
    {Field::Fattura, "Bolletta / Fattura n.", Kind::Code},
    {Field::DataFat, "Data emissione", Kind::Date},
    {Field::Ufficio, "Ufficio e sportello", Kind::Text},
    {Field::Note, "Note", Kind::Text},
    {Field::DataSca, "Data scadenza", Kind::Date},
    {Field::DataPag, "Data pagamento", Kind::Date},
    {Field::Timbro, "Estremi timbro", Kind::Code},
    {Field::Pagato, "Pagato", Kind::Text},
}};

} // namespace exportcolumns
