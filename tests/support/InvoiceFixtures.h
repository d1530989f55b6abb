#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Electronic invoices (FatturaPA 1.2) written from the schema's element names, in the schema's
// order, for the import's tests and benchmark; and the tools that sign and pack them as the
// tax portal and the suppliers do (openssl, zip), which nobody here wrote.
namespace fixtures {

struct Payment {
    QString mode = QStringLiteral("MP05");
    QString due = QStringLiteral("2024-03-15");
    QString amount = QStringLiteral("87.40");
    QString iban = QStringLiteral("IT60X0542811101000000123456");
    QString beneficiary;
    QString code; // CodicePagamento
};

struct InvoiceLine {
    QString description = QStringLiteral("Servizio");
    QList<QPair<QString, QString>> managed; // AltriDatiGestionali: TipoDato, RiferimentoTesto
};

struct Body {
    QString number = QStringLiteral("FT-1");
    QString date = QStringLiteral("2024-02-20");
    QStringList causali;
    QString total = QStringLiteral("87.40"); // ImportoTotaleDocumento; empty leaves it out
    QString contract;                        // DatiContratto/IdDocumento
    QList<InvoiceLine> lines = {InvoiceLine()};
    QList<QPair<QString, QString>> summary = {{QStringLiteral("71.64"), QStringLiteral("15.76")}};
    QList<QList<Payment>> payments = {{Payment()}}; // DatiPagamento blocks
    QByteArray pdf;                                 // Allegati, when not empty
    QString pdfName = QStringLiteral("copia.pdf");
};

struct Invoice {
    QString supplier = QStringLiteral("Acquedotto Comunale S.p.A."); // Denominazione
    QString supplierNome, supplierCognome; // used when supplier is empty
    QString customerNome = QStringLiteral("Mario"), customerCognome = QStringLiteral("Rossi");
    QString customerDenominazione; // used when the customer's name is empty
    QList<Body> bodies = {Body()};
    enum class Names { RootPrefix, Default, AllPrefixed, EmptyOnChildren } names = Names::RootPrefix;
    QString encoding = QStringLiteral("UTF-8"); // UTF-8, windows-1252, ISO-8859-1
    bool bom = false;
    bool declaration = true;
    bool stylesheet = true;
    QString root = QStringLiteral("FatturaElettronica");
};

QByteArray invoiceXml(const Invoice &invoice);

// A self-signed signer (key and certificate) in folder, made once with openssl.
void makeSigner(const QString &folder);
// Signs file into out with `openssl cms -sign` (or `openssl smime` when smime), content
// inside: DER, indefinite-length BER (streamed), or PEM. Detached leaves the content out.
enum class Wrapping { Der, Ber, Pem, Smime, Detached };
QByteArray sign(const QString &signerFolder, const QByteArray &content, Wrapping wrapping);
// Base64 of bytes by `openssl base64`, lines of width (0: one line), CRLF line ends if asked.
QByteArray base64(const QByteArray &bytes, int width, bool crlf);

// A ZIP written by Python's zipfile: name and bytes of each member, deflated.
QByteArray zipOf(const QList<QPair<QString, QByteArray>> &members);

} // namespace fixtures
