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

// How the document's bytes become text. The text is made, and given to the XML reader, a piece
// at a time: a file of hundreds of megabytes (of blanks, say) never lies in memory as a whole
// second and third time, as text and as the reader's own copy.
struct Encoding {
    enum class Kind { Utf8, Utf16LE, Utf16BE, Cp1252, Latin1 } kind = Kind::Utf8;
    qsizetype skip = 0; // a byte-order mark
    QString invalid;    // the reason when the bytes are not text in that encoding
};

constexpr qsizetype kPiece = qsizetype(1) << 20;

// Where the piece of bytes beginning at `at` ends: about kPiece bytes on, moved back so that no
// character is cut in two (a piece is decoded on its own, and a character cut at the end of the
// file is then an error as it should be).
qsizetype pieceEnd(QByteArrayView bytes, qsizetype at, Encoding::Kind kind) {
    qsizetype end = std::min(at + kPiece, bytes.size());
    if (end == bytes.size())
        return end;
    if (kind == Encoding::Kind::Utf8) {
        // Back over continuation bytes (10xxxxxx) to the start of a character: at most three.
        for (int back = 0; back < 3 && end > at + 1 && (uchar(bytes[end]) & 0xC0) == 0x80; ++back)
            --end;
    } else if (kind == Encoding::Kind::Utf16LE || kind == Encoding::Kind::Utf16BE) {
        end -= (end - at) % 2;
        const uchar high = uchar(bytes[end - (kind == Encoding::Kind::Utf16LE ? 1 : 2)]);
        if (end - at > 2 && (high & 0xFC) == 0xD8) // a pair's first half: keep the pair together
            end -= 2;
    }
    return end;
}

QStringDecoder decoderFor(Encoding::Kind kind) {
    const auto flags = QStringDecoder::Flag::Stateless;
    switch (kind) {
    case Encoding::Kind::Utf16LE:
        return QStringDecoder(QStringDecoder::Utf16LE, flags);
    case Encoding::Kind::Utf16BE:
        return QStringDecoder(QStringDecoder::Utf16BE, flags);
    default:
        return QStringDecoder(QStringDecoder::Utf8, flags);
    }
}

bool validUtf8(QByteArrayView bytes) {
    QStringDecoder decoder = decoderFor(Encoding::Kind::Utf8);
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype end = pieceEnd(bytes, at, Encoding::Kind::Utf8);
        const QString text = decoder(bytes.sliced(at, end - at)); // decodes when made a QString
        if (decoder.hasError())
            return false;
        at = end;
    }
    return true;
}

const QString kBadUtf8 = QStringLiteral("testo non valido nella codifica UTF-8 dichiarata");

// The encoding the file says of itself.
std::optional<Encoding> encodingOf(const QByteArray &bytes, QString *error) {
    using Kind = Encoding::Kind;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return Encoding{Kind::Utf8, 3, kBadUtf8};
    if (bytes.startsWith("\xFF\xFE"))
        return Encoding{Kind::Utf16LE, 2, QStringLiteral("testo non valido nella codifica UTF-16")};
    if (bytes.startsWith("\xFE\xFF"))
        return Encoding{Kind::Utf16BE, 2, QStringLiteral("testo non valido nella codifica UTF-16")};
    const QByteArray declared = declaredEncoding(bytes);
    if (declared.isEmpty()) {
        // No declaration: UTF-8 by the rules, but files written by hand in windows-1252 occur.
        return validUtf8(bytes) ? Encoding{Kind::Utf8, 0, kBadUtf8} : Encoding{Kind::Cp1252, 0, {}};
    }
    if (declared == "utf-8" || declared == "utf8" || declared == "us-ascii" || declared == "ascii")
        return Encoding{Kind::Utf8, 0, kBadUtf8};
    if (declared == "windows-1252" || declared == "cp1252" || declared == "x-cp1252")
        return Encoding{Kind::Cp1252, 0, {}};
    if (declared == "iso-8859-1" || declared == "iso8859-1" || declared == "latin1" ||
        declared == "latin-1" || declared == "iso_8859-1")
        return Encoding{Kind::Latin1, 0, {}};
    *error =
        QStringLiteral("codifica dei caratteri non gestita: %1").arg(QString::fromLatin1(declared));
    return std::nullopt;
}

// The text of the bytes, a piece at a time, in the encoding found.
class PieceDecoder {
public:
    PieceDecoder(const QByteArray &bytes, const Encoding &encoding)
        : m_bytes(bytes), m_encoding(encoding), m_at(encoding.skip),
          m_decoder(decoderFor(encoding.kind)) {}
    bool atEnd() const { return m_at >= m_bytes.size(); }
    // The next piece of text; std::nullopt, with the reason in error, on bytes that are no text.
    std::optional<QString> next(QString *error) {
        auto text = decodeNext(error);
        if (text)
            squeezeBlanks(*text);
        return text;
    }

private:
    // The XML reader gathers a run of text whole before it hands it over, blanks included, so
    // a file of nothing but blanks would lie in memory twice more as text. No invoice value
    // holds thousands of blanks in a row, and every value is trimmed: a longer run is cut.
    static constexpr qsizetype kLongestBlankRun = 4096;
    void squeezeBlanks(QString &text) {
        QChar *out = text.data();
        for (const QChar c : std::as_const(text)) {
            const bool blank = c == u' ' || c == u'\n' || c == u'\r' || c == u'\t';
            m_blankRun = blank ? m_blankRun + 1 : 0;
            if (m_blankRun <= kLongestBlankRun)
                *out++ = c;
        }
        text.truncate(out - text.constData());
    }

    std::optional<QString> decodeNext(QString *error) {
        const qsizetype end = pieceEnd(m_bytes, m_at, m_encoding.kind);
        const QByteArrayView piece = QByteArrayView(m_bytes).sliced(m_at, end - m_at);
        m_at = end;
        switch (m_encoding.kind) {
        case Encoding::Kind::Cp1252: {
            QString text;
            cp1252::decodeInto(piece.data(), int(piece.size()), text);
            return text;
        }
        case Encoding::Kind::Latin1:
            return QString::fromLatin1(piece);
        default: {
            QString text = m_decoder(piece);
            if (m_decoder.hasError()) {
                *error = m_encoding.invalid;
                return std::nullopt;
            }
            return text;
        }
        }
    }

    const QByteArray &m_bytes;
    Encoding m_encoding;
    qsizetype m_at;
    QStringDecoder m_decoder;
    qsizetype m_blankRun = 0;
};

QString localName(QStringView qualified) {
    const qsizetype colon = qualified.lastIndexOf(u':');
    return qualified.mid(colon + 1).toString();
}

} // namespace

std::optional<XmlTree> XmlTree::parse(const QByteArray &bytes, const Limits &limits,
                                      QString *error) {
    const auto encoding = encodingOf(bytes, error);
    if (!encoding)
        return std::nullopt;
    PieceDecoder pieces(bytes, *encoding);
    // Namespaces are not resolved: elements are matched by local name, and a prefix that the
    // supplier's software forgot to declare is no reason to lose the bill.
    QXmlStreamReader reader;
    reader.setNamespaceProcessing(false);
    const auto feed = [&]() {
        const auto piece = pieces.next(error);
        if (!piece)
            return false;
        reader.addData(*piece);
        return true;
    };
    if (!feed())
        return std::nullopt;
    XmlTree tree;
    tree.m_nodes.push_back(Node{});
    int current = kRoot;
    int depth = 0;
    for (;;) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::Invalid &&
            reader.error() == QXmlStreamReader::PrematureEndOfDocumentError && !pieces.atEnd()) {
            if (!feed())
                return std::nullopt;
            continue;
        }
        if (reader.atEnd())
            break;
        switch (token) {
        case QXmlStreamReader::DTD:
            *error = QStringLiteral("il file contiene una dichiarazione DOCTYPE, che una fattura "
                                    "elettronica non ha: rifiutato per sicurezza");
            return std::nullopt;
        case QXmlStreamReader::EntityReference:
            *error = QStringLiteral("il file contiene un'entità XML non ammessa");
            return std::nullopt;
        case QXmlStreamReader::StartElement: {
            if (++depth > limits.xmlDepth) {
                *error =
                    QStringLiteral("elementi XML annidati oltre %1 livelli").arg(limits.xmlDepth);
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
