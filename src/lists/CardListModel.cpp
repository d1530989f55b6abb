/*
 * Serves a vector of card lines to a Qt list view, one row per entry, with the font, colour and
 * size a row is drawn with. Filling replaces the whole vector inside a model reset, and data()
 * then answers from it by row number. The item size is kept apart from the entries, so it survives
 * a refill.
 */
#include "lists/CardListModel.h"

#include <QColor>
#include <QFontMetrics>
#include <QSize>

CardListModel::CardListModel(QObject *parent) : QAbstractListModel(parent) {}

void CardListModel::setEntries(std::vector<lists::ListEntry> entries) {
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

QStringList CardListModel::lines() const {
    QStringList out;
    out.reserve(qsizetype(m_entries.size()));
    for (const auto &e : m_entries)
        out << e.line;
    return out;
}

void CardListModel::setItemWidth(int width) {
    m_itemWidth = width;
    m_itemHeight = QFontMetrics(itemFont()).height() + 2;
    // With no entries, rowCount() - 1 would be -1, which names no valid row.
    if (!m_entries.empty())
        emit dataChanged(index(0), index(rowCount() - 1), {Qt::SizeHintRole});
    emit layoutChanged();
}

QFont CardListModel::itemFont() {
    QFont f(QStringLiteral("Courier New"));
    f.setStyleHint(QFont::Monospace);
    f.setPointSize(12);
    return f;
}

int CardListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant CardListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= int(m_entries.size()))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_entries[index.row()].line;
    case Qt::AccessibleTextRole: // read without the blanks that line the columns up
        return m_entries[index.row()].line.simplified();
    case Qt::FontRole:
        return itemFont();
    case Qt::ForegroundRole:
        return QColor(Qt::black);
    case Qt::SizeHintRole:
        // Width 0 means none was set: the view then sizes the row itself.
        if (m_itemWidth > 0)
            return QSize(m_itemWidth, m_itemHeight);
        return {};
    default:
        return {};
    }
}
