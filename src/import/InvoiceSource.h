#pragma once
#include "import/Limits.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// Getting at the invoice XML of a file as the tax portal or a supplier hands it over: the bare
// XML, a signed .p7m (DER, BER, base64, base64 twice) or the portal's ZIP (ZIPs inside ZIPs,
// metadata files beside the invoices). Nothing is written to disk here.
namespace einvoice {

struct Piece {
    QString source;      // the path given, with "!ENTRY" for a file inside a ZIP
    QString name;        // the file's bare name as received (for its copy among the documents)
    QByteArray received; // the bytes as received (signed or not)
    QByteArray xml;      // the invoice XML inside them; empty when error is set
    QString error;       // why the file gives no invoice (Italian)
};

// The content of a CAdES signed-data envelope, in any of the wrappings that occur; the
// signature is not verified. std::nullopt with the reason in error when there is no content.
std::optional<QByteArray> signedContent(const QByteArray &bytes, QString *error,
                                        int depth = 0);

// Every invoice file inside the given bytes, in order: the file itself, or each member of a ZIP
// (metadata "_MT_" files and files of other kinds left out). A member that cannot be read is
// one piece with its error, and the others go on.
void unpack(const QString &source, const QString &name, const QByteArray &bytes,
            const Limits &limits, const std::function<void(Piece &&)> &take);

// Reads the file at path (within the size limit) and unpacks it.
void unpackFile(const QString &path, const Limits &limits,
                const std::function<void(Piece &&)> &take);

} // namespace einvoice
