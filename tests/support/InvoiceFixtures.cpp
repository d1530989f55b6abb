/*
 * Composes electronic invoices as XML text from an Invoice and makes the wrappings they travel in:
 * signed, base64 and zip. invoiceXml walks the invoice through a Writer, puts the root around its
 * text and encodes the whole last. The wrappings are made by openssl and python3, run as separate
 * processes and fed through standard input or temporary files. sign needs the key and certificate
 * that makeSigner leaves in the same folder, so makeSigner runs first. Trouble with a tool is
 * reported by qWarning only, so callers must look at the bytes they get.
 */
#include "InvoiceFixtures.h"

#include "archive/Cp1252.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace fixtures {

namespace {

QString escaped(const QString &s) {
    return s.toHtmlEscaped();
}

// Builds XML text through chained calls. open() pushes the element's name and close() pops it, so
// tags nest by the order of calls; each close() needs an open() before it, since takeLast() must
// not run on an empty list. Values given to leaf() are escaped, while names and attributes are
// written as they are.
class Writer {
public:
    Writer(QString prefix) : m_prefix(std::move(prefix)) {}
    Writer &open(const QString &name, const QString &attributes = QString()) {
        // The attributes follow the name directly, so they must begin with their own space.
        m_out += u'<' + m_prefix + name + attributes + u'>';
        m_stack << name;
        return *this;
    }
    Writer &close() {
        m_out += QStringLiteral("</") + m_prefix + m_stack.takeLast() + u'>';
        return *this;
    }
    Writer &leaf(const QString &name, const QString &value) {
        // Null and empty differ here: a null value writes nothing, while an empty one that is not
        // null writes an element without text.
        if (!value.isNull())
            m_out += u'<' + m_prefix + name + u'>' + escaped(value) + QStringLiteral("</") +
                     m_prefix + name + u'>';
        return *this;
    }
    QString text() const { return m_out; }

private:
    QString m_prefix;
    QString m_out;
    QStringList m_stack;
};

// A company name wins: with denominazione filled, nome and cognome are ignored. Without it both go
// through leaf(), so a null one is left out.
void anagrafica(Writer &w, const QString &denominazione, const QString &nome,
                const QString &cognome) {
    w.open(QStringLiteral("Anagrafica"));
    if (!denominazione.isEmpty())
        w.leaf(QStringLiteral("Denominazione"), denominazione);
    else
        w.leaf(QStringLiteral("Nome"), nome).leaf(QStringLiteral("Cognome"), cognome);
    w.close();
}

void sede(Writer &w) {
    w.open(QStringLiteral("Sede"))
        .leaf(QStringLiteral("Indirizzo"), QStringLiteral("Via Roma 1"))
        .leaf(QStringLiteral("CAP"), QStringLiteral("00100"))
        .leaf(QStringLiteral("Comune"), QStringLiteral("Roma"))
        .leaf(QStringLiteral("Nazione"), QStringLiteral("IT"))
        .close();
}

QByteArray run(const QString &program, const QStringList &args, const QByteArray &input = {}) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        qWarning("%s is missing: install it with scripts/deps", qPrintable(program));
        return {};
    }
    p.write(input);
    // Closing the channel tells the program that its input has ended; openssl reading standard
    // input would otherwise wait for more until the 60 seconds are up.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        qWarning("%s %s failed: %s", qPrintable(program), qPrintable(args.join(u' ')),
                 p.readAllStandardError().constData());
    return p.readAllStandardOutput();
}

} // namespace

// Writes the header and then one body per entry of inv.bodies. Dates, amounts and codes go in as
// given, without checks, so a test can hold malformed ones. The close() calls name no element:
// moving or dropping one shifts the rest of the tree.
QByteArray invoiceXml(const Invoice &inv) {
    const QString ns = QStringLiteral("http://ivaservizi.agenziaentrate.gov.it/docs/xsd/fatture/v1.2");
    QString rootOpen, rootClose, childPrefix, firstLevel;
    // The cases differ in the namespace the children end up in. RootPrefix leaves them in none;
    // Default passes its own down to them; AllPrefixed puts ns3: on their tags through
    // childPrefix; EmptyOnChildren states the empty namespace on the header and on each body, and
    // what lies inside inherits it.
    switch (inv.names) {
    case Invoice::Names::RootPrefix:
        rootOpen = QStringLiteral("<p:%1 versione=\"FPR12\" xmlns:p=\"%2\" "
                                  "xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\">")
                       .arg(inv.root, ns);
        rootClose = QStringLiteral("</p:%1>").arg(inv.root);
        break;
    case Invoice::Names::Default:
        rootOpen = QStringLiteral("<%1 versione=\"FPR12\" xmlns=\"%2\">").arg(inv.root, ns);
        rootClose = QStringLiteral("</%1>").arg(inv.root);
        break;
    case Invoice::Names::AllPrefixed:
        rootOpen = QStringLiteral("<ns3:%1 versione=\"FPR12\" xmlns:ns3=\"%2\">").arg(inv.root, ns);
        rootClose = QStringLiteral("</ns3:%1>").arg(inv.root);
        childPrefix = QStringLiteral("ns3:");
        break;
    case Invoice::Names::EmptyOnChildren:
        rootOpen = QStringLiteral("<p:%1 versione=\"FPR12\" xmlns:p=\"%2\">").arg(inv.root, ns);
        rootClose = QStringLiteral("</p:%1>").arg(inv.root);
        firstLevel = QStringLiteral(" xmlns=\"\"");
        break;
    }
    Writer w(childPrefix);
    w.open(QStringLiteral("FatturaElettronicaHeader"), firstLevel);
    w.open(QStringLiteral("DatiTrasmissione"))
        .open(QStringLiteral("IdTrasmittente"))
        .leaf(QStringLiteral("IdPaese"), QStringLiteral("IT"))
        .leaf(QStringLiteral("IdCodice"), QStringLiteral("01234567890"))
        .close()
        .leaf(QStringLiteral("ProgressivoInvio"), QStringLiteral("00001"))
        .leaf(QStringLiteral("FormatoTrasmissione"), QStringLiteral("FPR12"))
        .leaf(QStringLiteral("CodiceDestinatario"), QStringLiteral("0000000"))
        .close();
    w.open(QStringLiteral("CedentePrestatore")).open(QStringLiteral("DatiAnagrafici"));
    w.open(QStringLiteral("IdFiscaleIVA"))
        .leaf(QStringLiteral("IdPaese"), QStringLiteral("IT"))
        .leaf(QStringLiteral("IdCodice"), QStringLiteral("01234567890"))
        .close();
    anagrafica(w, inv.supplier, inv.supplierNome, inv.supplierCognome);
    w.leaf(QStringLiteral("RegimeFiscale"), QStringLiteral("RF01")).close();
    sede(w);
    w.close();
    w.open(QStringLiteral("CessionarioCommittente")).open(QStringLiteral("DatiAnagrafici"));
    w.leaf(QStringLiteral("CodiceFiscale"), QStringLiteral("RSSMRA80A01H501U"));
    // For the customer the first name decides: when it is set, the null text passed here makes
    // anagrafica write the person's names even if a denominazione is also present.
    anagrafica(w, inv.customerNome.isEmpty() ? inv.customerDenominazione : QString(),
               inv.customerNome, inv.customerCognome);
    w.close();
    sede(w);
    w.close();
    w.close(); // header

    for (const Body &b : inv.bodies) {
        w.open(QStringLiteral("FatturaElettronicaBody"), firstLevel);
        w.open(QStringLiteral("DatiGenerali")).open(QStringLiteral("DatiGeneraliDocumento"));
        w.leaf(QStringLiteral("TipoDocumento"), QStringLiteral("TD01"))
            .leaf(QStringLiteral("Divisa"), QStringLiteral("EUR"))
            .leaf(QStringLiteral("Data"), b.date)
            .leaf(QStringLiteral("Numero"), b.number);
        if (!b.total.isEmpty())
            w.leaf(QStringLiteral("ImportoTotaleDocumento"), b.total);
        for (const QString &c : b.causali)
            w.leaf(QStringLiteral("Causale"), c);
        w.close();
        if (!b.contract.isEmpty())
            w.open(QStringLiteral("DatiContratto"))
                .leaf(QStringLiteral("IdDocumento"), b.contract)
                .close();
        w.close();
        w.open(QStringLiteral("DatiBeniServizi"));
        // Lines are numbered from 1 afresh in each body.
        int n = 0;
        for (const InvoiceLine &l : b.lines) {
            w.open(QStringLiteral("DettaglioLinee"))
                .leaf(QStringLiteral("NumeroLinea"), QString::number(++n))
                .leaf(QStringLiteral("Descrizione"), l.description)
                .leaf(QStringLiteral("PrezzoUnitario"), QStringLiteral("71.64"))
                .leaf(QStringLiteral("PrezzoTotale"), QStringLiteral("71.64"))
                .leaf(QStringLiteral("AliquotaIVA"), QStringLiteral("22.00"));
            for (const auto &[kind, value] : l.managed)
                w.open(QStringLiteral("AltriDatiGestionali"))
                    .leaf(QStringLiteral("TipoDato"), kind)
                    .leaf(QStringLiteral("RiferimentoTesto"), value)
                    .close();
            w.close();
        }
        for (const auto &[taxable, tax] : b.summary)
            w.open(QStringLiteral("DatiRiepilogo"))
                .leaf(QStringLiteral("AliquotaIVA"), QStringLiteral("22.00"))
                .leaf(QStringLiteral("ImponibileImporto"), taxable)
                .leaf(QStringLiteral("Imposta"), tax)
                .leaf(QStringLiteral("EsigibilitaIVA"), QStringLiteral("I"))
                .close();
        w.close();
        for (const QList<Payment> &block : b.payments) {
            // A block of several payments is marked TP01, one with a single payment TP02. Two
            // blocks of one payment each thus give two DatiPagamento elements, both TP02.
            w.open(QStringLiteral("DatiPagamento"))
                .leaf(QStringLiteral("CondizioniPagamento"),
                      block.size() > 1 ? QStringLiteral("TP01") : QStringLiteral("TP02"));
            for (const Payment &p : block) {
                w.open(QStringLiteral("DettaglioPagamento"));
                if (!p.beneficiary.isEmpty())
                    w.leaf(QStringLiteral("Beneficiario"), p.beneficiary);
                w.leaf(QStringLiteral("ModalitaPagamento"), p.mode);
                if (!p.due.isEmpty())
                    w.leaf(QStringLiteral("DataScadenzaPagamento"), p.due);
                w.leaf(QStringLiteral("ImportoPagamento"), p.amount);
                if (!p.iban.isEmpty())
                    w.leaf(QStringLiteral("IBAN"), p.iban);
                if (!p.code.isEmpty())
                    w.leaf(QStringLiteral("CodicePagamento"), p.code);
                w.close();
            }
            w.close();
        }
        if (!b.pdf.isEmpty())
            w.open(QStringLiteral("Allegati"))
                .leaf(QStringLiteral("NomeAttachment"), b.pdfName)
                .leaf(QStringLiteral("FormatoAttachment"), QStringLiteral("PDF"))
                .leaf(QStringLiteral("Attachment"), QString::fromLatin1(b.pdf.toBase64()))
                .close();
        w.close();
    }

    QString doc;
    // The encoding's name goes into the declaration as given, while the bytes below are chosen by
    // its lower-case form; a name other than the two tested there gives UTF-8 bytes under that
    // label.
    if (inv.declaration)
        doc += QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n").arg(inv.encoding);
    if (inv.stylesheet)
        doc += QStringLiteral("<?xml-stylesheet type=\"text/xsl\" href=\"fatturaPA.xsl\"?>\n");
    doc += rootOpen + w.text() + rootClose + u'\n';
    QByteArray bytes;
    const QString enc = inv.encoding.toLower();
    if (enc == u"windows-1252")
        bytes = cp1252::encode(doc);
    else if (enc == u"iso-8859-1")
        bytes = doc.toLatin1();
    else
        bytes = doc.toUtf8();
    // The UTF-8 byte order mark goes in front whichever encoding was chosen.
    return inv.bom ? QByteArray("\xEF\xBB\xBF") + bytes : bytes;
}

// Makes a self-signed certificate valid for 30 days and its key. -nodes stores the key without a
// passphrase, which lets sign() run openssl with nobody to type one. The folder must exist
// already.
void makeSigner(const QString &folder) {
    run(QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
         QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
         QStringLiteral("30"), QStringLiteral("-subj"), QStringLiteral("/CN=Firmatario di prova"),
         QStringLiteral("-keyout"), folder + QStringLiteral("/key.pem"), QStringLiteral("-out"),
         folder + QStringLiteral("/cert.pem")});
}

// -binary keeps openssl from changing line ends, so the signed bytes are exactly content. The
// wrapping picks the command, smime or cms, and whether the result is PEM text or binary.
QByteArray sign(const QString &signerFolder, const QByteArray &content, Wrapping wrapping) {
    const bool smime = wrapping == Wrapping::Smime;
    QStringList args{smime ? QStringLiteral("smime") : QStringLiteral("cms"),
                     QStringLiteral("-sign"),
                     QStringLiteral("-binary"),
                     QStringLiteral("-signer"),
                     signerFolder + QStringLiteral("/cert.pem"),
                     QStringLiteral("-inkey"),
                     signerFolder + QStringLiteral("/key.pem"),
                     QStringLiteral("-outform"),
                     wrapping == Wrapping::Pem ? QStringLiteral("PEM") : QStringLiteral("DER")};
    // -nodetach puts the content inside the signed message; without it the result holds the
    // signature alone.
    if (wrapping != Wrapping::Detached)
        args << QStringLiteral("-nodetach");
    // Streaming makes openssl write indefinite lengths, which BER allows and DER does not.
    if (wrapping == Wrapping::Ber)
        args << QStringLiteral("-stream");
    return run(QStringLiteral("openssl"), args, content);
}

// openssl gives one unbroken line (-A), which is then cut here, so width and line ends are free to
// choose. 20 characters at width 8 become lines of 8, 8 and 4, the last one ended too. A width of
// 0 leaves the single line.
QByteArray base64(const QByteArray &bytes, int width, bool crlf) {
    QByteArray out = run(QStringLiteral("openssl"),
                         {QStringLiteral("base64"), QStringLiteral("-A")}, bytes)
                         .trimmed();
    if (width > 0) {
        QByteArray wrapped;
        for (qsizetype i = 0; i < out.size(); i += width)
            wrapped += out.mid(i, width) + (crlf ? "\r\n" : "\n");
        out = wrapped;
    }
    return out;
}

// Python gets the archive's path as argv[1] and after it pairs of member name and file, hence the
// step of 2. On disk the members are called 1, 2 and so on, so names with folders, or the same
// name twice, cause no clash there.
QByteArray zipOf(const QList<QPair<QString, QByteArray>> &members) {
    QTemporaryDir dir;
    QStringList args{QStringLiteral("-c"),
                     QStringLiteral("import sys, zipfile\n"
                                    "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                                    "for i in range(2, len(sys.argv), 2):\n"
                                    "    z.write(sys.argv[i + 1], arcname=sys.argv[i])\n"
                                    "z.close()\n"),
                     dir.filePath(QStringLiteral("out.zip"))};
    int n = 0;
    for (const auto &[name, bytes] : members) {
        const QString file = dir.filePath(QString::number(++n));
        // f goes out of scope at the end of each round, which closes the file and flushes its
        // bytes before python3 reads it.
        QFile f(file);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        args << name << file;
    }
    run(QStringLiteral("python3"), args);
    QFile f(dir.filePath(QStringLiteral("out.zip")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace fixtures
