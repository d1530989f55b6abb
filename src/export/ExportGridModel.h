#pragma once
#include "export/ExportTable.h"

#include <QAbstractTableModel>

// The export grid: the row number and the eighteen exported fields of every card. Some
// columns accept typing; what is typed goes into the table (and so into the export file),
// never into the archive.
class ExportGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumnCount = ExportTable::kColumns + 1;

    struct Column {
        const char *name;   // colNum, colConto, ...
        const char *header; // the title shown
        int width;
        bool readOnly;
    };
    static const Column &column(int section);

    explicit ExportGridModel(QObject *parent = nullptr);

    // Replaces the rows with the cards of the archive in folder; false when reading failed
    // part way (the rows read so far stay).
    bool load(const QString &folder);
    const ExportTable &table() const { return m_table; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    ExportTable m_table;
};
