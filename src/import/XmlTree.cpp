#include "import/XmlTree.h"

#include "archive/Cp1252.h"
#include "archive/Text.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

namespace einvoice {

namespace {

// The encoding named by the XML declaration at the start of the bytes, lower case; empty
// when there is no declaration or it names none.
QByteArray declaredEncoding(const QByteArray &bytes) {
    if (!bytes.startsWith("<?xml"))
        return {};
    const qsizetype end = bytes.indexOf("?>");
    if (end < 0 || end > 1024)
        return {};
    static const QRegularExpression re(
        QStringLiteral("encoding\\s*=\\s*[\"']([A-Za-z0-9._-]+)[\"']"));
    const auto m = re.match(QString::fromLatin1(bytes.left(end)));
    return m.hasMatch() ? m.captured(1).toLower().toLatin1() : QByteArray();
}

std::optional<QString> strictUtf8(QByteArrayView bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString out = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return out;
}

// The document as text, decoded from what the file says of itself.
std::optional<QString> decode(const QByteArray &bytes, QString *error) {
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        if (auto s = strictUtf8(QByteArrayView(bytes).sliced(3)))
            return s;
        *error = QStringLiteral("testo non valido nella codifica UTF-8 dichiarata");
        return std::nullopt;
    }
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                            : QStringDecoder::Utf16BE);
        QString out = decoder(QByteArrayView(bytes).sliced(2));
        if (!decoder.hasError())
            return out;
        *error = QStringLiteral("testo non valido nella codifica UTF-16");
        return std::nullopt;
    }
    const QByteArray declared = declaredEncoding(bytes);
    if (declared.isEmpty()) {
        // No declaration: UTF-8 by the rules, but files written by hand in windows-1252 occur.
        if (auto s = strictUtf8(bytes))
            return s;
        return cp1252::decode(bytes);
    }
    if (declared == "utf-8" || declared == "utf8" || declared == "us-ascii" ||
        declared == "ascii") {
        if (auto s = strictUtf8(bytes))
            return s;
        *error = QStringLiteral("testo non valido nella codifica UTF-8 dichiarata");
        return std::nullopt;
    }
    if (declared == "windows-1252" || declared == "cp1252" || declared == "x-cp1252")
        return cp1252::decode(bytes);
    if (declared == "iso-8859-1" || declared == "iso8859-1" || declared == "latin1" ||
        declared == "latin-1" || declared == "iso_8859-1")
        return QString::fromLatin1(bytes);
    *error = QStringLiteral("codifica dei caratteri non gestita: %1")
                 .arg(QString::fromLatin1(declared));
    return std::nullopt;
}

QString localName(QStringView qualified) {
    const qsizetype colon = qualified.lastIndexOf(u':');
    return qualified.mid(colon + 1).toString();
}

} // namespace

std::optional<XmlTree> XmlTree::parse(const QByteArray &bytes, const Limits &limits,
                                      QString *error) {
    const auto textOf = decode(bytes, error);
    if (!textOf)
        return std::nullopt;
    // Namespaces are not resolved: elements are matched by local name, and a prefix that the
    // supplier's software forgot to declare is no reason to lose the bill.
    QXmlStreamReader reader(*textOf);
    reader.setNamespaceProcessing(false);
    XmlTree tree;
    tree.m_nodes.push_back(Node{});
    int current = kRoot;
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            *error = QStringLiteral("il file contiene una dichiarazione DOCTYPE, che una fattura "
                                    "elettronica non ha: rifiutato per sicurezza");
            return std::nullopt;
        case QXmlStreamReader::EntityReference:
            *error = QStringLiteral("il file contiene un'entità XML non ammessa");
            return std::nullopt;
        case QXmlStreamReader::StartElement: {
            if (++depth > limits.xmlDepth) {
                *error = QStringLiteral("elementi XML annidati oltre %1 livelli")
                             .arg(limits.xmlDepth);
                return std::nullopt;
            }
            if (qint64(tree.m_nodes.size()) > limits.xmlElements) {
                *error = QStringLiteral("troppi elementi XML (oltre %1)").arg(limits.xmlElements);
                return std::nullopt;
            }
            Node n;
            n.name = localName(reader.qualifiedName());
            n.parent = current;
            tree.m_nodes.push_back(std::move(n));
            const int index = int(tree.m_nodes.size()) - 1;
            tree.m_nodes[size_t(current)].children.push_back(index);
            current = index;
            break;
        }
        case QXmlStreamReader::EndElement:
            --depth;
            current = tree.m_nodes[size_t(current)].parent;
            break;
        case QXmlStreamReader::Characters:
            // The blanks between elements say nothing, and every text is trimmed when read.
            if (current != kRoot && !reader.isWhitespace())
                tree.m_nodes[size_t(current)].text += reader.text();
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        // Qt's own reasons are English: the kind of fault is told here, with its place.
        const QString why =
            reader.error() == QXmlStreamReader::PrematureEndOfDocumentError
                ? QStringLiteral("il documento finisce prima della chiusura dei suoi elementi "
                                 "(file troncato?)")
                : QStringLiteral("testo che non segue le regole dell'XML");
        *error = QStringLiteral("XML non valido (riga %1, colonna %2): %3")
                     .arg(reader.lineNumber())
                     .arg(reader.columnNumber())
                     .arg(why);
        return std::nullopt;
    }
    if (tree.m_nodes[kRoot].children.empty()) {
        *error = QStringLiteral("file XML senza elementi");
        return std::nullopt;
    }
    return tree;
}

int XmlTree::child(int i, const QString &name) const {
    if (i < 0)
        return -1;
    for (int c : m_nodes[size_t(i)].children)
        if (m_nodes[size_t(c)].name == name)
            return c;
    return -1;
}

int XmlTree::path(int i, const QStringList &names) const {
    for (const QString &n : names) {
        i = child(i, n);
        if (i < 0)
            return -1;
    }
    return i;
}

std::vector<int> XmlTree::all(int i, const QStringList &names) const {
    std::vector<int> level{i};
    if (i < 0)
        return {};
    for (const QString &n : names) {
        std::vector<int> next;
        for (int p : level)
            for (int c : m_nodes[size_t(p)].children)
                if (m_nodes[size_t(c)].name == n)
                    next.push_back(c);
        level.swap(next);
    }
    return level;
}

QString XmlTree::text(int i, const QStringList &names) const {
    const int n = path(i, names);
    return n < 0 ? QString() : text::trim(m_nodes[size_t(n)].text);
}

} // namespace einvoice
