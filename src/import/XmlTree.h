#pragma once
#include "import/Limits.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// An invoice's XML as a small tree of elements named by their local name (whatever prefix or
// namespace the supplier's software gave them) with their text. Reading refuses any document
// type declaration, so no entity is ever expanded and no outside file is ever read.
namespace einvoice {

class XmlTree {
public:
    struct Node {
        QString name;
        QString text; // the element's own character data, untrimmed
        int parent = -1;
        std::vector<int> children;
    };

    // The tree of the bytes, or std::nullopt with the reason (Italian) in error. The encoding
    // is the byte-order mark's, else the declaration's (UTF-8, windows-1252, ISO-8859-1), else
    // UTF-8 when the bytes are valid UTF-8 and windows-1252 when they are not.
    static std::optional<XmlTree> parse(const QByteArray &bytes, const Limits &limits,
                                        QString *error);

    static constexpr int kRoot = 0;
    const Node &node(int i) const { return m_nodes[size_t(i)]; }
    // The first child of i with that local name, or -1.
    int child(int i, const QString &name) const;
    // The first element reached from i through the names, one level each, or -1.
    int path(int i, const QStringList &names) const;
    // Every element reached from i through the names, in document order.
    std::vector<int> all(int i, const QStringList &names) const;
    // The trimmed text of the element reached from i through the names; empty when none.
    QString text(int i, const QStringList &names) const;

private:
    std::vector<Node> m_nodes;
};

} // namespace einvoice
