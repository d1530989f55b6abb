/*
 * Serves the export table to a Qt view. Column 0 is a row number worked out on request, and grid
 * column n from 1 up stands for table column n - 1. Typed text goes through setData into the
 * table, and the change signal makes the views ask data() again.
 */
#include "export/ExportGridModel.h"

namespace {
// Titles and cells are matched by position alone, so this order must follow the exported columns,
// one place further on: entry 2, "Importo in euro", heads table column 1. Moving a column in one
// list only would put its values under another title.
constexpr ExportGridModel::Column kColumns[ExportGridModel::kColumnCount] = {
    {"colNum", "N.", 60, true},
    {"colConto", "Conto corrente n.", 200, true},
    {"colImporto", "Importo in euro", 150, true},
    {"colIntestatario", "Intestatario C/C", 250, false},
    {"colCausale", "Causale", 250, true},
    {"colCodContratto", "Codice contratto", 200, false},
    {"colCodPod", "Codice POD/PRD", 200, false},
    {"colEsecutore", "Esecutore", 250, true},
    {"colCodCliente", "Codice Cliente", 200, true},
    {"colCodMigrazione", "Codice migrazione", 200, true},
    {"colTipoBolletta", "Tipo bolletta", 200, true},
    {"colFattura", "Bolletta / Fattura n.", 200, false},
    {"colDataFat", "Data emissione", 150, true},
    {"colUfficio", "Ufficio e sportello", 250, true},
    {"colNote", "Note", 300, false},
    {"colDataSca", "Data scadenza", 150, true},
    {"colDataPag", "Data pagamento", 150, false},
    {"colTimbro", "Estremi timbro", 250, true},
    {"colPagato", "Pagato", 120, false},
};
} // namespace

// The section is not checked: it must lie between 0 and kColumnCount - 1.
const ExportGridModel::Column &ExportGridModel::column(int section) {
    return kColumns[section];
}

ExportGridModel::ExportGridModel(QObject *parent) : QAbstractTableModel(parent) {}

bool ExportGridModel::load(const QString &folder) {
    // The reset closes on failure too, since the table was changed either way and views must drop
    // their old indexes.
    beginResetModel();
    const bool ok = m_table.load(folder);
    endResetModel();
    return ok;
}

int ExportGridModel::rowCount(const QModelIndex &parent) const {
    // A cell has no children: a valid parent answers 0 so that views see a flat table.
    return parent.isValid() ? 0 : int(m_table.rowCount());
}

int ExportGridModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant ExportGridModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    if (index.column() == 0)
        return QString::number(index.row() + 1);
    return m_table.cell(index.row(), index.column() - 1);
}

bool ExportGridModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    // Column 0 is read-only, so this test also keeps column - 1 below from reaching -1.
    if (!index.isValid() || role != Qt::EditRole || kColumns[index.column()].readOnly)
        return false;
    m_table.setCell(index.row(), index.column() - 1, value.toString());
    // Both roles are named because data() gives the same text for both.
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

Qt::ItemFlags ExportGridModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!kColumns[index.column()].readOnly)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant ExportGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= kColumnCount)
        return {};
    return QString::fromUtf8(kColumns[section].header);
}
