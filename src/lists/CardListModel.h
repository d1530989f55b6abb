#pragma once
#include "lists/CardLine.h"

#include <QAbstractListModel>
#include <QFont>

// The lines of a card list for a QListView: one row per ListEntry, in the order given (sort
// first with sortEntries). Rows use the list item look: "Courier New" 12, black. Set the item
// width (1600 in every list) after filling so long lines scroll sideways instead of being cut.
class CardListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit CardListModel(QObject *parent = nullptr);

    void setEntries(std::vector<lists::ListEntry> entries);
    void clear() { setEntries({}); }
    const std::vector<lists::ListEntry> &entries() const { return m_entries; }
    QString line(int row) const { return m_entries[row].line; }
    qint64 position(int row) const { return m_entries[row].position; }
    QStringList lines() const;

    void setItemWidth(int width);
    static QFont itemFont();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    std::vector<lists::ListEntry> m_entries;
    int m_itemWidth = 0;
    int m_itemHeight = 0;
};
