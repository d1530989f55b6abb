// The windows the guide pictures, and the household whose bills they show.
#include "Shots.h"

#include "FigureLine.h"

#include "Generator.h"
#include "InvoiceFixtures.h"
#include "archive/Archive.h"
#include "archive/DateText.h"
#include "archive/ProgramFolder.h"
#include "backup/Backup.h"
#include "base/Clock.h"
#include "media/Photo.h"
#include "sync/Base.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>

namespace shots {

// One row per picture: its name in the guide and the steps that bring its window on screen.
// A window added to the program gets its picture from one more row here and a figure line in
// the guide's text.
const QList<Scene> &scenes() {
    // Built on the first call and shared by reference afterwards. The rows lean on what makeFolder
    // lays out: cmdUltimo goes to the last card, which is why the fully filled one is appended
    // last there, and a drop step that names a file must spell it exactly as makeFolder writes it.
    static const QList<Scene> kScenes = {
        {"accesso", {"frmPassword"}},
        {"cambia-password", {"frmPassword", "btnCambiaPassword"}},
        {"menu", {"frmAvvio"}},
        {"bolletta", {"frmBolletta", "cmdUltimo"}},
        {"calendario", {"frmBolletta", "cmdUltimo", "txtDataSca+"}},
        {"zoom", {"frmBolletta", "cmdUltimo", "btnZoomFoto"}},
        {"webcam", {"frmBolletta", "cmdUltimo", "btnAcquisisciFoto"}},
        {"allegati", {"frmBolletta", "cmdUltimo", "btnAllegati"}},
        {"trova", {"frmBolletta", "btnTrova", "txtIntestatario=enel"}},
        {"trova-risultati", {"frmBolletta", "btnTrova", "txtIntestatario=enel", "btnCerca"}},
        {"scadenze", {"frmBolletta", "btnScadenze"}},
        {"scadute", {"frmBolletta", "btnScadute"}},
        {"scadenze-menu", {"frmBolletta", "btnScadenze", "menu:lstRecords"}},
        {"attese", {"frmAvvio", "btnAttese"}},
        {"anteprima", {"frmBolletta", "cmdUltimo", "btnAnteprima"}},
        {"anteprima-foglio", {"frmBolletta", "cmdUltimo", "btnAnteprima", "optUno", "btnStampa"}},
        {"esporta", {"frmBolletta", "btnEsporta"}},
        {"riepilogo",
         {"frmMenuRiepCosti", "txtGiornoInizio=01", "txtMeseInizio=Gennaio", "txtGiornoFine=30",
          "txtMeseFine=Novembre"}},
        {"riepilogo-prospetto",
         {"frmMenuRiepCosti", "txtGiornoInizio=01", "txtMeseInizio=Gennaio", "txtGiornoFine=30",
          "txtMeseFine=Novembre", "btnVisualizza"}},
        {"andamento",
         {"frmAvvio", "btnAndamento", "txtDal=12/2024", "txtAl=11/2026", "btnAggiorna"}},
        {"importa", {"frmAvvio", "drop:fatture"}},
        {"importa-bolletta", {"frmAvvio", "drop:Enel_bolletta_novembre.pdf"}},
        {"guida-rapida", {"frmAvvio", "imgGuida"}},
        {"informazioni", {"frmAvvio", "imgInfo"}},
        {"copie", {"frmAvvio", "btnCopie"}},
        {"conflitti", {"frmAvvio", "conflitto:", "btnConflitti"}},
    };
    return kScenes;
}

// Returns the figures in the order of the text, a scene pictured twice giving two entries. A scene
// name is not checked against scenes() here, so a misspelt one passes through.
QList<Figure> figures(const QString &markdown) {
    QList<Figure> out;
    // The loop header has no increment because it.next() in the body moves the iterator on.
    for (auto it = figureLine().globalMatch(markdown); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // The text puts the caption before the scene while Figure starts with the scene, hence
        // group 2 before group 1. Skipping empty parts turns a missing mark list into no marks at
        // all, where a plain split would give one mark with an empty name; "a,,b" gives a and b,
        // numbered 1 and 2.
        out.append({m.captured(2), m.captured(1), m.captured(3).split(u',', Qt::SkipEmptyParts)});
    }
    return out;
}

namespace {

// The stamped receipt of a postal payment slip, as a scanner would give it.
QImage receipt(const TScheda &card) {
    QImage img(760, 1000, QImage::Format_RGB32);
    // A new QImage of this size holds undefined pixels, so the paper colour has to cover it before
    // anything is drawn.
    img.fill(QColor(0xf4, 0xf0, 0xe4));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x3a, 0x3a, 0x3a), 3));
    p.drawRect(30, 30, 700, 940);
    QFont big(QStringLiteral("DejaVu Sans"));
    // Sizes in pixels keep the lettering in proportion to the fixed coordinates, whatever
    // resolution the image reports.
    big.setPixelSize(38);
    big.setBold(true);
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(26);
    p.setFont(big);
    p.drawText(QRect(30, 60, 700, 60), Qt::AlignCenter, QStringLiteral("RICEVUTA DI VERSAMENTO"));
    p.setFont(small);
    // The values come from the card itself, so the photo agrees with the fields shown beside it.
    // An empty field leaves its dotted line blank.
    const QList<QPair<QString, QString>> lines = {
        {QStringLiteral("sul C/C n."), card[Field::Conto]},
        {QStringLiteral("di Euro"), card[Field::Importo]},
        {QStringLiteral("intestato a"), card[Field::Intestatario]},
        {QStringLiteral("causale"), card[Field::Causale]},
        {QStringLiteral("eseguito da"), card[Field::Esecutore]},
        {QStringLiteral("fattura n."), card[Field::Fattura]},
    };
    // A text baseline. Six rows 80 apart run from 170 to 570, the last dotted line at 580, which
    // leaves room for the stamp, whose top edge is near 665. Two more rows would run into it.
    int y = 170;
    for (const auto &[label, value] : lines) {
        p.setPen(QColor(0x55, 0x55, 0x55));
        p.drawText(70, y, label);
        p.setPen(QColor(0x10, 0x10, 0x10));
        p.drawText(270, y, value);
        p.setPen(QPen(QColor(0xaa, 0xaa, 0xaa), 1, Qt::DotLine));
        p.drawLine(270, y + 10, 690, y + 10);
        y += 80;
    }
    // The office's stamp, a little askew as stamps are.
    p.translate(480, 780);
    // Turns counter-clockwise about the stamp's centre, because the origin was moved there first.
    // With the two calls swapped the turn would be about the picture's corner and the centre would
    // land near (632, 663). From here on coordinates are relative to that centre.
    p.rotate(-12);
    p.setPen(QPen(QColor(0x1d, 0x3f, 0x9a, 200), 6));
    p.drawEllipse(QPoint(0, 0), 150, 110);
    p.setFont(big);
    p.drawText(QRect(-150, -70, 300, 50), Qt::AlignCenter, QStringLiteral("PAGATO"));
    p.setFont(small);
    p.drawText(QRect(-150, -15, 300, 40), Qt::AlignCenter, card[Field::DataPag]);
    p.drawText(QRect(-150, 25, 300, 40), Qt::AlignCenter, QStringLiteral("Ufficio Roma 42"));
    return img;
}

// The household's light bill as its supplier mails it, a PDF with its own text: the same bill
// as the electronic invoice of November, for the import window to read from its page.
void writeBill(const QString &path, const QDate &today, const TScheda &customer) {
    // Page size, margins and resolution are settled before the painter starts, since it takes its
    // coordinate system from them. With no margins the origin is the corner of the sheet.
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(600);
    writer.setCreator(QStringLiteral("Cartuvia"));
    QPainter p(&writer);
    // Device units in a millimetre: 600 dots an inch over 25.4 is about 23.6, so the 210 mm width
    // of the blue band comes to about 4961 units. It must follow the resolution set above.
    const double mm = 600 / 25.4;
    // Position in millimetres, y being the baseline, and size in points. The pen is set on each
    // call because box leaves the painter without one, and text drawn then would not appear.
    const auto text = [&](double x, double y, const QString &line, double points, bool bold = false,
                          QColor colour = QColor(0x20, 0x20, 0x20)) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(points);
        font.setBold(bold);
        p.setFont(font);
        p.setPen(colour);
        p.drawText(QPointF(x * mm, y * mm), line);
    };
    const auto box = [&](double x, double y, double w, double h, QColor fill) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRect(QRectF(x * mm, y * mm, w * mm, h * mm));
    };
    // These two offsets, the invoice number and the total are written again in makeFolder's first
    // invoice. A change here needs the same change there, or the PDF and the XML stop being one
    // bill. With today at 23 November the dates are 20 November and 11 December.
    const QString day = datetext::write(today.addDays(-3));
    const QString due = datetext::write(today.addDays(18));
    box(0, 0, 210, 30, QColor(0x0b, 0x4f, 0x8a));
    text(15, 16, QStringLiteral("Enel Energia S.p.A."), 18, true, Qt::white);
    text(15, 24, QStringLiteral("Viale Regina Margherita 125, 00198 Roma - P.IVA 06655971007"), 8,
         false, Qt::white);
    text(120, 44, customer[Field::Esecutore], 11);
    text(120, 50, QStringLiteral("Via dei Glicini 8, 00100 Roma"), 11);
    text(15, 64, QStringLiteral("Bolletta per la fornitura di energia elettrica"), 13, true);
    text(15, 74, QStringLiteral("Fattura n. 004519902210 del %1").arg(day), 11);
    text(15, 81, QStringLiteral("Titolare del contratto: %1").arg(customer[Field::Esecutore]), 10);
    text(15, 87, QStringLiteral("Codice cliente: %1").arg(customer[Field::CodCliente]), 10);
    text(15, 93, QStringLiteral("Codice POD: %1").arg(customer[Field::CodPod]), 10);
    box(12, 101, 120, 22, QColor(0xe6, 0xef, 0xf8));
    text(15, 110, QStringLiteral("Totale da pagare: € 81,25"), 15, true);
    text(15, 119, QStringLiteral("Da pagare entro il %1").arg(due), 12, true);
    text(15, 136, QStringLiteral("Sintesi degli importi"), 11, true);
    // The figures add up: 49,30 + 17,42 + 7,15 = 73,87, and with 7,38 of IVA that makes the 81,25
    // printed above. Altering one means altering the sums.
    const QList<QPair<QString, QString>> rows = {
        {QStringLiteral("Spesa per la materia energia"), QStringLiteral("€ 49,30")},
        {QStringLiteral("Spesa per il trasporto e la gestione del contatore"),
         QStringLiteral("€ 17,42")},
        {QStringLiteral("Oneri di sistema"), QStringLiteral("€ 7,15")},
        {QStringLiteral("Totale imponibile"), QStringLiteral("€ 73,87")},
        {QStringLiteral("IVA 10%"), QStringLiteral("€ 7,38")},
    };
    double y = 144;
    for (const auto &[what, amount] : rows) {
        text(15, y, what, 10);
        text(160, y, amount, 10);
        y += 6;
    }
    // y has already moved past the last row: after five rows from 144 it is 174, so these lines
    // fall at 182 and 190 and shift by themselves if a row is added.
    text(15, y + 8, QStringLiteral("Consumo del periodo: 231 kWh"), 10);
    text(15, y + 16, QStringLiteral("Pagamento con domiciliazione bancaria su IBAN IT** **** 5678"),
         10);
    text(15, 280, QStringLiteral("Servizio clienti 800 900 860 - documento di esempio"), 8, false,
         QColor(0x60, 0x60, 0x60));
    p.end();
}

// Replaces a file already there. The folder must exist, as QFile does not create it. A failure or
// a short write is only reported on stderr, and the caller carries on.
void writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        std::fprintf(stderr, "impossibile scrivere %s\n", qPrintable(path));
}

// Dates are expected in ISO form and the amount with a decimal point, as the callers pass them.
// The same amount serves as total and as the one payment, so the two agree.
fixtures::Invoice invoice(const QString &supplier, const QString &number, const QString &date,
                          const QString &due, const QString &amount, const QString &line) {
    fixtures::Invoice inv;
    inv.supplier = supplier;
    // Edits the default invoice in place, which relies on the fixture starting with a body, a line
    // and a payment with an instalment: first() on an empty list is undefined.
    fixtures::Body &b = inv.bodies.first();
    b.number = number;
    b.date = date;
    b.total = amount;
    b.lines.first().description = line;
    b.summary = {};
    b.payments.first().first().due = due;
    b.payments.first().first().amount = amount;
    return inv;
}

} // namespace

// The folder must end with a slash, since file names are appended directly. Run the returned
// function before calling this again for the same folder: QFile::copy does not overwrite, so an
// earlier conflict copy would stay.
std::function<void()> makeConflict(const QString &folder) {
    const QString archiveFile = folder + QStringLiteral("Bollette.pro");
    QFile f(archiveFile);
    // The bytes to put back are read before an Archive touches the file.
    const QByteArray before = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    f.close();
    // The base has to be saved before this computer's card is rewritten below; afterwards it would
    // already hold that change, and only the other side would seem to have edited the card.
    if (const auto base = syncing::readBase(folder))
        syncing::saveBase(folder, *base);
    // The other computer's copy: the water bill of the spring with a note, and a new card.
    QTemporaryDir other;
    QFile::copy(archiveFile, other.filePath(QStringLiteral("Bollette.pro")));
    // One position for both archives, which start as identical files, so both edits hit the same
    // card. The archive must reach this far, as the card is used unchecked; a change to the
    // generated household may put a different bill here.
    const qint64 changed = 50;
    {
        Archive theirs(other.path());
        theirs.open();
        TScheda c = *theirs.readCard(changed);
        // Copied before the edits to c, so both versions start from the same card. Note then
        // differs on both sides, while Esecutore changes only on the other one.
        TScheda mine = c;
        c[Field::Note] = QStringLiteral("Pagata dal conto di Anna");
        c[Field::Esecutore] = QStringLiteral("Anna Rossi");
        theirs.rewrite(changed, c);
        // The new card keeps the water bill's remaining fields and takes its own due date, amount
        // and note. Being unpaid, it must also lose the payment date it inherited.
        TScheda added = c;
        added[Field::DataSca] = datetext::write(appclock::today().addDays(20));
        added[Field::Importo] = QStringLiteral("64,30");
        added[Field::Note] = QStringLiteral("Registrata sull'altro computer");
        added[Field::Pagato] = kPaidNo;
        added[Field::DataPag].clear();
        theirs.append(added);
        theirs.close();
        // Here the same card was changed otherwise.
        mine[Field::Note] = QStringLiteral("Pagata in posta");
        Archive here(folder);
        here.open();
        here.rewrite(changed, mine);
        here.close();
    }
    // The archive's stem and extension enclose the conflict marker, and the copy lies beside the
    // archive. It is taken after both archives are closed and before the temporary folder vanishes
    // with this function.
    const QString copy =
        folder + QStringLiteral("Bollette.sync-conflict-20261123-201544-QX7RT2A.pro");
    QFile::copy(other.filePath(QStringLiteral("Bollette.pro")), copy);
    // Captures by value, because the function is run after these locals are gone.
    return [archiveFile, before, copy, folder] {
        QFile::remove(copy);
        QFile back(archiveFile);
        if (back.open(QIODevice::WriteOnly | QIODevice::Truncate))
            back.write(before);
        syncing::removeBase(folder);
    };
}

// Data goes under Cartuvia and the downloads under Scaricati. The steps build on one another:
// cards, then the photo that needs a card's position, then the copies of the finished folder.
QStringList makeFolder(const QString &root) {
    const QString data = root + QStringLiteral("/Cartuvia/");
    QDir().mkpath(data + QStringLiteral("Documenti_Allegati"));
    // Set early for the calls that are given no folder, such as photo::saveForPosition.
    programfolder::setPath(data);
    const QDate today = appclock::today();
    QList<TScheda> cards = genarchive::household(today, 24);
    // A household is now and then late: the last gas bill is still to be paid, and so are the
    // two bills that come next.
    for (TScheda &c : cards) {
        const QDate due = *datetext::parse(c[Field::DataSca], 2000);
        // Catches gas bills due 1 to 24 days ago: one due 10 days ago becomes unpaid, one due 25
        // days ago or today is left alone. The second date test is needed because a future due
        // date gives a negative count, which is also below 25.
        if (c[Field::TipoBolletta] == QLatin1String("Gas") && due.daysTo(today) < 25 &&
            due < today) {
            c[Field::Pagato] = kPaidNo;
            c[Field::DataPag].clear();
        }
    }
    // The slipped comma of the generator's light bill would flatten the chart of the other
    // bills: here it is a bill three times the usual, as unusual for the program all the same.
    for (TScheda &c : cards)
        if (c[Field::TipoBolletta] == QLatin1String("Luce") && !c[Field::Importo].contains(u','))
            c[Field::Importo] = QStringLiteral("196,80");
    // A copy, used as a template for the fields the loop does not set. A reference into the list
    // could dangle once append reallocates it.
    TScheda phone = cards.constLast();
    for (const auto &[holder, type, conto, days, amount] :
         {std::tuple{"TIM S.p.A.", "Telefono", "000055667788", 8, "31,90"},
          std::tuple{"Condominio Via Roma 12", "Condominio", "000099887766", 14, "210,00"}}) {
        TScheda c = phone;
        c[Field::Intestatario] = QString::fromUtf8(holder);
        c[Field::TipoBolletta] = QString::fromUtf8(type);
        c[Field::Conto] = QString::fromUtf8(conto);
        c[Field::Importo] = QString::fromUtf8(amount);
        // type is a plain character pointer, so the string_view makes this compare text; two
        // pointers would compare addresses.
        c[Field::Causale] = type == std::string_view("Telefono")
                                ? QStringLiteral("Linea fissa e internet")
                                : QStringLiteral("Rata spese condominiali");
        c[Field::DataSca] = datetext::write(today.addDays(days));
        // Above both offsets, 8 and 14 days.
        c[Field::Preavviso] = QStringLiteral("15");
        c[Field::Pagato] = kPaidNo;
        c[Field::DataPag].clear();
        cards.append(c);
    }
    // The card the editor shows: a light bill with every field filled, its receipt's photo
    // and the invoice attached.
    TScheda shown;
    shown[Field::Conto] = QStringLiteral("000012345678");
    shown[Field::Importo] = QStringLiteral("78,40");
    shown[Field::Intestatario] = QStringLiteral("Enel Energia S.p.A.");
    shown[Field::Causale] = QStringLiteral("Fornitura energia elettrica ottobre");
    shown[Field::CodContratto] = QStringLiteral("CT-2291840");
    shown[Field::CodPod] = QStringLiteral("IT001E12345678");
    shown[Field::Esecutore] = QStringLiteral("Mario Rossi");
    shown[Field::CodCliente] = QStringLiteral("301225874");
    shown[Field::CodMigrazione] = QString();
    shown[Field::TipoBolletta] = QStringLiteral("Luce");
    // Number, dates and amount here match the second invoice below, which is how that one comes to
    // be already stored. The number is shared through this field, but the offsets -32 and -12 and
    // the 78.40 are repeated by hand.
    shown[Field::Fattura] = QStringLiteral("004512873341");
    shown[Field::DataFat] = datetext::write(today.addDays(-32));
    shown[Field::Ufficio] = QStringLiteral("Ufficio postale Roma 42, sportello 3");
    shown[Field::Note] = QStringLiteral("Conguaglio con lettura");
    shown[Field::DataSca] = datetext::write(today.addDays(-12));
    shown[Field::Preavviso] = QStringLiteral("10");
    shown[Field::DataPag] = datetext::write(today.addDays(-14));
    shown[Field::Timbro] = QStringLiteral("VCY 0042 0157");
    shown[Field::Pagato] = kPaidYes;
    shown[Field::File01] = QStringLiteral("Enel_fattura_004512873341.pdf");
    shown[Field::Desc01] = QStringLiteral("Fattura in PDF");
    shown[Field::File02] = QStringLiteral("Enel_lettura_contatore.jpg");
    shown[Field::Desc02] = QStringLiteral("Foto della lettura del contatore");
    // Must stay the last append: the loop below keeps the position of the last card stored, and
    // the receipt is saved under it.
    cards.append(shown);
    writeFile(data + QStringLiteral("Documenti_Allegati/") + shown[Field::File01], "%PDF-1.4\n");
    writeFile(data + QStringLiteral("Documenti_Allegati/") + shown[Field::File02], "jpeg");

    Archive archive(data);
    if (!archive.open())
        std::fprintf(stderr, "archivio: %s\n", qPrintable(archive.errorString()));
    qint64 last = -1;
    for (const TScheda &c : cards)
        if (const auto pos = archive.append(c))
            last = *pos;
    // Closed before the photo and the copies, so that the backups read a finished archive.
    archive.close();
    photo::saveForPosition(QString::number(last), receipt(shown));

    // Two copies of the data, one made by hand and checked, one automatic.
    const QDateTime now = appclock::now();
    // Only this copy gets a recorded verification; the automatic one is left without, so the
    // window has both kinds to show.
    const backup::Created hand = backup::create(data, QString(), {}, now.addDays(-20));
    backup::recordVerification(hand.file, backup::verify(hand.file));
    backup::createAutomatic(data, now.addDays(-1));

    // Invoices downloaded from the tax portal: one new, one already stored (the bill shown),
    // one whose bill type nothing tells, one file that is no invoice.
    const QString downloads = root + QStringLiteral("/Scaricati/");
    QDir().mkpath(downloads);
    // Invoices carry ISO dates and a decimal point, the cards datetext's form and a comma: 81.25
    // here is 81,25 on the PDF.
    const auto iso = [](const QDate &d) { return d.toString(Qt::ISODate); };
    const QList<QPair<QString, QByteArray>> files = {
        {QStringLiteral("IT06655971007_0457.xml"),
         fixtures::invoiceXml(invoice(QStringLiteral("Enel Energia S.p.A."),
                                      QStringLiteral("004519902210"), iso(today.addDays(-3)),
                                      iso(today.addDays(18)), QStringLiteral("81.25"),
                                      QStringLiteral("Fornitura energia elettrica novembre")))},
        {QStringLiteral("IT06655971007_0391.xml"),
         fixtures::invoiceXml(invoice(QStringLiteral("Enel Energia S.p.A."), shown[Field::Fattura],
                                      iso(today.addDays(-32)), iso(today.addDays(-12)),
                                      QStringLiteral("78.40"),
                                      QStringLiteral("Fornitura energia elettrica ottobre")))},
        {QStringLiteral("IT01234560589_0012.xml"),
         fixtures::invoiceXml(invoice(QStringLiteral("Servizi Comunali S.r.l."),
                                      QStringLiteral("2026/118"), iso(today.addDays(-6)),
                                      iso(today.addDays(24)), QStringLiteral("46.80"),
                                      QStringLiteral("Canone annuale")))},
        {QStringLiteral("ricevuta.xml"), "<ricevuta><esito>OK</esito></ricevuta>\n"},
    };
    QStringList paths;
    // Written under the full path but returned relative to root, the name alone being what stays
    // the same between runs.
    for (const auto &[name, bytes] : files) {
        writeFile(downloads + name, bytes);
        paths << QStringLiteral("Scaricati/") + name;
    }
    // And the same November bill as its PDF, mailed by the supplier.
    writeBill(downloads + QStringLiteral("Enel_bolletta_novembre.pdf"), today, shown);
    // The last path returned. The file name is also spelt out in the importa-bolletta row of
    // scenes().
    paths << QStringLiteral("Scaricati/Enel_bolletta_novembre.pdf");
    return paths;
}

} // namespace shots
