/*
 * Gets the invoice XML out of the file it arrives in, going by the bytes; names only choose which
 * ZIP members are looked at. unpackFile() reads the file within its size limit and hands it to
 * unpack(), where an Unpacker opens ZIPs member by member, nested ones too, and unwrap() takes
 * base64 and signature layers off anything else until XML shows. Results and failures alike reach
 * the take callback as a Piece, before the call returns, so a damaged member does not stop the
 * ones after it. The count of unpacked bytes is shared by all the ZIPs nested in one file.
 */
#include "import/InvoiceSource.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <zip.h>

#include <climits>
#include <cstring>
#include <memory>

namespace einvoice {

namespace {

// Whole megabytes, rounded down: 52428800 bytes give "50".
QString megabytes(qint64 bytes) {
    return QString::number(bytes >> 20);
}

// The second mark is the end record, with which a ZIP without members begins.
bool isZip(const QByteArray &b) {
    return b.startsWith("PK\x03\x04") || b.startsWith("PK\x05\x06");
}

// XML begins, after a byte-order mark and blanks, with "<"; UTF-16 with its mark too.
bool isXml(const QByteArray &b) {
    if (b.startsWith("\xFF\xFE") || b.startsWith("\xFE\xFF"))
        return true;
    qsizetype i = b.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < b.size() && (b[i] == ' ' || b[i] == '\t' || b[i] == '\r' || b[i] == '\n'))
        ++i;
    return i < b.size() && b[i] == '<';
}

// Base64 text, whatever its line width and line ends, maybe between PEM armour lines: the
// letters without blanks and armour, or nothing when anything else is in it.
std::optional<QByteArray> base64Letters(const QByteArray &b) {
    QByteArray out;
    out.reserve(b.size());
    const char *p = b.constData();
    const char *const end = p + b.size();
    // True while only blanks have been seen on the line, so indented armour is recognised too, and
    // dashes after a letter are not taken for it.
    bool lineStart = true;
    while (p < end) {
        const char c = *p;
        if (lineStart && end - p >= 5 && std::memcmp(p, "-----", 5) == 0) {
            // p stops on the line end and not after it: the next round takes it as a blank and
            // lineStart stays true for the line below. With no line end left, the armour was the
            // last thing in the file.
            p = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
            if (!p)
                break;
            continue;
        }
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
        if (letter)
            out.append(c);
        else if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return std::nullopt; // binary: a DER envelope shows it by its second byte
        lineStart = c == '\n' || (lineStart && (c == ' ' || c == '\t' || c == '\r'));
        ++p;
    }
    // Four letters are the shortest full base64 group; this also turns away empty input.
    if (out.size() < 4)
        return std::nullopt;
    return out;
}

const QString kNotInvoice = QStringLiteral(
    "non è una fattura elettronica: né XML, né un file firmato (.p7m) leggibile, né uno ZIP");

// The invoice XML inside any number of signatures and base64 layers.
std::optional<QByteArray> unwrap(const QByteArray &bytes, const Limits &limits, QString *error,
                                 int depth) {
    // XML is looked for before the depth is checked, so the last layer allowed may still hold the
    // invoice. With a wrapDepth of 2, base64 around a signature around XML passes: the XML is met
    // at depth 2.
    if (isXml(bytes))
        return bytes;
    if (depth >= limits.wrapDepth) {
        *error = QStringLiteral("troppi involucri (firme o base64) uno dentro l'altro");
        return std::nullopt;
    }
    // Text made only of base64 letters is settled here: if it does not decode, it is not tried as
    // a signature.
    if (const auto letters = base64Letters(bytes)) {
        const auto decoded =
            QByteArray::fromBase64Encoding(*letters, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            *error = kNotInvoice;
            return std::nullopt;
        }
        return unwrap(*decoded, limits, error, depth + 1);
    }
    QString why;
    const auto content = signedContent(bytes, &why, limits.wrapDepth);
    if (!content) {
        *error = why;
        return std::nullopt;
    }
    // ZIPs are opened by Unpacker::file(), which looks at the outermost bytes only; one found
    // inside a signature is refused.
    if (isZip(*content)) {
        *error = kNotInvoice;
        return std::nullopt;
    }
    return unwrap(*content, limits, error, depth + 1);
}

// The archive is only read, so it is discarded rather than closed, which would be the way to write
// changes.
struct ZipCloser {
    void operator()(zip_t *z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t *f) const { zip_fclose(f); }
};

enum class Kind { Invoice, Zip, Other };

Kind kindOfName(const QString &name) {
    const QString lower = name.toLower();
    if (lower.endsWith(u".zip"))
        return Kind::Zip;
    if (lower.endsWith(u".xml") || lower.endsWith(u".p7m"))
        return Kind::Invoice;
    return Kind::Other;
}

QString bareOf(const QString &name) {
    const qsizetype cut = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    return name.mid(cut + 1);
}

bool unsafeName(const QString &entry) {
    if (entry.startsWith(u'/') || entry.startsWith(u'\\') ||
        (entry.size() > 1 && entry.at(1) == u':'))
        return true;
    // Both separators count, and a part must be exactly "..": "a/../b.xml" is caught, "a..b.xml"
    // is not.
    for (const QString &part : entry.split(QRegularExpression(QStringLiteral("[/\\\\]"))))
        if (part == u"..")
            return true;
    return false;
}

// Unpacks one outer file. file() and zip() call each other for nested ZIPs, and m_total runs on
// across them, so a new Unpacker is needed for each file that is to have the whole allowance.
class Unpacker {
public:
    Unpacker(const Limits &limits, const std::function<void(Piece &&)> &take)
        : m_limits(limits), m_take(take) {}

    void file(const QString &source, const QString &name, const QByteArray &bytes, int zipDepth) {
        if (isZip(bytes)) {
            zip(source, bytes, zipDepth);
            return;
        }
        // The bytes as received go into the piece beside the XML taken out of them, and stay there
        // when unwrapping fails.
        Piece p{source, name, bytes, {}, {}};
        QString error;
        if (const auto xml = unwrap(bytes, m_limits, &error, 0))
            p.xml = *xml;
        else
            p.error = error;
        m_take(std::move(p));
    }

private:
    void fail(const QString &source, const QString &name, const QString &error) {
        m_take(Piece{source, name, {}, {}, error});
    }

    void zip(const QString &source, const QByteArray &bytes, int depth) {
        // The ZIP's own name is the end of its source: "in/a.zip!sub/b.zip" gives "b.zip".
        const QString name = bareOf(source.section(u'!', -1));
        if (depth >= m_limits.zipDepth) {
            fail(source, name,
                 QStringLiteral("ZIP dentro altri ZIP oltre %1 livelli").arg(m_limits.zipDepth));
            return;
        }
        zip_error_t ze;
        zip_error_init(&ze);
        // The 0 leaves the buffer with the caller: libzip reads it in place, so bytes must outlive
        // the archive.
        zip_source_t *src = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()),
                                                     0, &ze);
        std::unique_ptr<zip_t, ZipCloser> archive(src ? zip_open_from_source(src, ZIP_RDONLY, &ze)
                                                      : nullptr);
        if (!archive) {
            // An archive that opens takes over src; after a failed opening it is still ours to
            // free.
            if (src)
                zip_source_free(src);
            zip_error_fini(&ze);
            fail(source, name, QStringLiteral("ZIP non leggibile (archivio danneggiato)"));
            return;
        }
        zip_error_fini(&ze);
        const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
        // Too many entries refuse the ZIP as a whole, before any is read, with one piece to say
        // so.
        if (count > m_limits.members) {
            fail(source, name,
                 QStringLiteral("ZIP con più di %1 file: non letto").arg(m_limits.members));
            return;
        }
        for (zip_int64_t i = 0; i < count; ++i) {
            // libzip converts the name to UTF-8, guessing its encoding, which is why fromUtf8()
            // fits below.
            const char *raw = zip_get_name(archive.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
            if (!raw)
                continue;
            const QString entry = QString::fromUtf8(raw);
            const QString bare = bareOf(entry);
            if (bare.isEmpty() || bare.contains(QLatin1String("_MT_"), Qt::CaseInsensitive))
                continue; // a folder, or the portal's metadata beside each invoice
            // Other kinds of file are skipped without a piece. Between Invoice and Zip the name
            // makes no difference: file() looks at the bytes again.
            const Kind kind = kindOfName(bare);
            if (kind == Kind::Other)
                continue;
            const QString memberSource = source + u'!' + entry;
            if (unsafeName(entry)) {
                // A name that climbs out of its folder is what an attack on unpacking tools
                // looks like; no real portal ZIP holds one.
                fail(memberSource, bare,
                     QStringLiteral("nome di file non ammesso nello ZIP (esce dalla cartella)"));
                continue;
            }
            QString error;
            const auto data = member(archive.get(), zip_uint64_t(i), &error);
            if (!data) {
                fail(memberSource, bare, error);
                // Only the shared total ends the loop; any other failure concerns one member. If a
                // nested ZIP used the total up, the next member read here fails on it and ends
                // this loop as well.
                if (m_total > m_limits.totalSize)
                    return; // nothing more may be unpacked from this file
                continue;
            }
            file(memberSource, bare, *data, depth + 1);
        }
    }

    // The bytes of one member, read within the limits whatever its header claims.
    std::optional<QByteArray> member(zip_t *archive, zip_uint64_t index, QString *error) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, index, 0, &st) != 0) {
            *error = QStringLiteral("file danneggiato nello ZIP");
            return std::nullopt;
        }
        // Refuses early what the header already declares too large; the loop below counts the real
        // bytes, as the declared size may be absent or wrong.
        if ((st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(m_limits.memberSize)) {
            *error = QStringLiteral("file troppo grande nello ZIP (oltre %1 MB)")
                         .arg(megabytes(m_limits.memberSize));
            return std::nullopt;
        }
        std::unique_ptr<zip_file_t, ZipFileCloser> f(zip_fopen_index(archive, index, 0));
        if (!f) {
            const int code = zip_error_code_zip(zip_get_error(archive));
            *error = code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD
                         ? QStringLiteral("file protetto da password nello ZIP")
                         : QStringLiteral("file danneggiato nello ZIP");
            return std::nullopt;
        }
        // Stays 0 when the packed size is not known; the ratio check then counts it as 1.
        const qint64 packed = (st.valid & ZIP_STAT_COMP_SIZE) ? qint64(st.comp_size) : 0;
        QByteArray out;
        char buffer[65536];
        for (;;) {
            const zip_int64_t n = zip_fread(f.get(), buffer, sizeof buffer);
            if (n < 0) {
                *error = QStringLiteral("file danneggiato nello ZIP");
                return std::nullopt;
            }
            if (n == 0)
                break;
            // Counted before the checks and never taken back, so the bytes of a member that is
            // refused, and of a nested ZIP itself, use up the total too.
            m_total += n;
            if (m_total > m_limits.totalSize) {
                *error = QStringLiteral("lo ZIP si espande oltre %1 MB in tutto: il resto non "
                                        "è letto")
                             .arg(megabytes(m_limits.totalSize));
                return std::nullopt;
            }
            if (out.size() + n > m_limits.memberSize) {
                *error = QStringLiteral("file troppo grande nello ZIP (oltre %1 MB)")
                             .arg(megabytes(m_limits.memberSize));
                return std::nullopt;
            }
            // Small members may have any ratio. With a ratio of 100 and a ratioFrom of 1000000, a
            // member packed into 20000 bytes may grow to 2000000, and one of 500 bytes to 1000000.
            // The check comes before the append, so the excess is never kept.
            if (out.size() + n > m_limits.ratioFrom &&
                out.size() + n > qint64(m_limits.ratio) * std::max<qint64>(packed, 1)) {
                *error = QStringLiteral("file compresso in modo anomalo nello ZIP (oltre %1 "
                                        "volte): non letto")
                             .arg(m_limits.ratio);
                return std::nullopt;
            }
            out.append(buffer, qsizetype(n));
        }
        return out;
    }

    // References, not copies: limits and callback must outlive the Unpacker, which unpack()
    // ensures by using it within a single statement.
    const Limits &m_limits;
    const std::function<void(Piece &&)> &m_take;
    qint64 m_total = 0;
};

} // namespace

std::optional<QByteArray> signedContent(const QByteArray &bytes, QString *error, int) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(bytes.constData(),
                                                                  int(bytes.size())),
                                                  &BIO_free);
    if (!bio || bytes.size() > INT_MAX) {
        *error = kNotInvoice;
        return std::nullopt;
    }
    std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)> cms(
        d2i_CMS_bio(bio.get(), nullptr), &CMS_ContentInfo_free);
    // OpenSSL keeps its errors in a queue for each thread; emptied here, a failed parse leaves
    // nothing for a later, unrelated call to find.
    ERR_clear_error();
    if (!cms) {
        *error = kNotInvoice;
        return std::nullopt;
    }
    if (OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) {
        *error = QStringLiteral("file .p7m che non contiene un documento firmato");
        return std::nullopt;
    }
    ASN1_OCTET_STRING **content = CMS_get0_content(cms.get());
    // A detached signature has no content inside, so there is no invoice to return.
    if (!content || !*content) {
        *error = QStringLiteral("firma senza il documento firmato (firma separata): manca la "
                                "fattura");
        return std::nullopt;
    }
    // The content belongs to cms, which is freed on return, so it is copied into an array of its
    // own.
    return QByteArray(reinterpret_cast<const char *>(ASN1_STRING_get0_data(*content)),
                      ASN1_STRING_length(*content));
}

void unpack(const QString &source, const QString &name, const QByteArray &bytes,
            const Limits &limits, const std::function<void(Piece &&)> &take) {
    Unpacker(limits, take).file(source, name, bytes, 0);
}

namespace {

// Why a file could not be read, in Italian: Qt's reasons are the system's English ones.
QString unreadableReason(const QString &path) {
    // Looks at the file afresh after the failure. The order matters: a missing file would also
    // count as not readable, and what passes all three tests is left as a disk error.
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("file non leggibile: il file non esiste");
    if (info.isDir())
        return QStringLiteral("file non leggibile: è una cartella");
    if (!info.isReadable())
        return QStringLiteral("file non leggibile: manca il permesso di leggerlo");
    return QStringLiteral("file non leggibile: errore di lettura dal disco");
}

} // namespace

void unpackFile(const QString &path, const Limits &limits,
                const std::function<void(Piece &&)> &take) {
    const QString name = QFileInfo(path).fileName();
    QFile f(path);
    if (QFileInfo(path).isDir() || !f.open(QIODevice::ReadOnly)) {
        take(Piece{path, name, {}, {}, unreadableReason(path)});
        return;
    }
    // Checked before reading, so a file known to be too large is never loaded.
    if (f.size() > limits.fileSize) {
        take(Piece{path, name, {}, {},
                   QStringLiteral("file troppo grande (oltre %1 MB)").arg(megabytes(limits.fileSize))});
        return;
    }
    // One byte more than allowed is asked for: a file that has grown since the size check then
    // shows itself by exceeding the limit, while one exactly at the limit passes.
    const QByteArray bytes = f.read(limits.fileSize + 1);
    if (f.error() != QFileDevice::NoError || bytes.size() > limits.fileSize) {
        take(Piece{path, name, {}, {}, unreadableReason(path)});
        return;
    }
    unpack(path, name, bytes, limits, take);
}

} // namespace einvoice
