// cartuvia-bench-import CARDS INVOICES [REPEATS]
// A ZIP of INVOICES signed electronic invoices (each with a small PDF copy, as utilities send
// them) imported into an archive of CARDS generated cards, against the raw read of the same
// archive: the reading and look-up alone (what --dry-run does), and the whole import with
// every card stored and synced one at a time and its documents copied, each run into a fresh
// copy of the archive. Prints "key value" lines, milliseconds.
#include "Generator.h"
#include "InvoiceFixtures.h"
#include "Timing.h"

#include "archive/Archive.h"
#include "archive/ProgramFolder.h"
#include "import/Importer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <ctime>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/pem.h>

namespace {

// Signs in-process with the key and certificate that `openssl req` made: a thousand runs of
// the openssl command would time the command, not the import.
struct Signer {
    // Both are null until load has read them, and sign needs both.
    X509 *cert = nullptr;
    EVP_PKEY *key = nullptr;
    // Reads cert.pem and key.pem from folder. A file that is missing or cannot be parsed leaves
    // its pointer null, so the one test at the end covers every failure.
    bool load(const QString &folder) {
        FILE *c = std::fopen(qPrintable(folder + "/cert.pem"), "r");
        FILE *k = std::fopen(qPrintable(folder + "/key.pem"), "r");
        if (c)
            cert = PEM_read_X509(c, nullptr, nullptr, nullptr);
        if (k)
            key = PEM_read_PrivateKey(k, nullptr, nullptr, nullptr);
        if (c)
            std::fclose(c);
        if (k)
            std::fclose(k);
        return cert && key;
    }
    QByteArray sign(const QByteArray &content) const {
        // The buffer only refers to content and does not copy it, so content must stay alive until
        // the signing is done.
        BIO *in = BIO_new_mem_buf(content.constData(), int(content.size()));
        // CMS_BINARY signs the bytes as they are, without converting line ends. As no detached
        // flag is given, the invoice itself travels inside the signed message.
        CMS_ContentInfo *cms = CMS_sign(cert, key, nullptr, in, CMS_BINARY);
        BIO *out = BIO_new(BIO_s_mem());
        QByteArray der;
        if (cms && i2d_CMS_bio(out, cms)) {
            char *data = nullptr;
            const long n = BIO_get_mem_data(out, &data);
            // data points into memory owned by out, so the bytes are copied before out is freed.
            // If signing or encoding failed, der stays empty.
            der = QByteArray(data, n);
        }
        CMS_ContentInfo_free(cms);
        BIO_free(in);
        BIO_free(out);
        return der;
    }
};

// QFile::copy refuses to overwrite, so the old target goes first. The result of remove is ignored
// because on the first run there is nothing to remove.
bool copyFile(const QString &from, const QString &to) {
    QFile::remove(to);
    return QFile::copy(from, to);
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    const QStringList args = app.arguments().mid(1);
    // A missing or unreadable number becomes 0, which the check below turns into the usage
    // message; for the repeats it becomes 1.
    const qint64 cards = args.value(0).toLongLong();
    const int invoices = args.value(1).toInt();
    const int repeats = std::max(1, args.value(2, QStringLiteral("3")).toInt());
    if (cards < 1 || invoices < 1) {
        err << "usage: cartuvia-bench-import CARDS INVOICES [REPEATS]\n";
        return 2;
    }
    QTemporaryDir dir;
    // Both paths end in a slash because file and folder names are appended to them directly below.
    const QString master = dir.path() + "/master/";
    const QString work = dir.path() + "/work/";
    QDir().mkpath(master);
    QDir().mkpath(work);
    QString error;
    // A fixed reference day, so that runs on different days measure the same cards.
    if (!genarchive::write(master, cards, QDate(2026, 12, 16), &error)) {
        err << "cartuvia-bench-import: " << error << "\n";
        return 1;
    }

    // Must come before load, which reads the certificate and key from this folder. A failure here
    // shows up as load returning false.
    fixtures::makeSigner(dir.path());
    Signer signer;
    if (!signer.load(dir.path())) {
        err << "cartuvia-bench-import: openssl made no signer\n";
        return 1;
    }
    const QByteArray pdf = "%PDF-1.4\n" + QByteArray(30000, 'x') + "\n%%EOF\n";
    QList<QPair<QString, QByteArray>> members;
    const QStringList words = {"Energia elettrica", "Gas naturale", "Servizio idrico",
                               "Telefonia e internet"};
    for (int i = 0; i < invoices; ++i) {
        fixtures::Invoice inv;
        inv.supplier = QStringLiteral("Fornitore %1 S.p.A.").arg(i % 40);
        fixtures::Body &b = inv.bodies[0];
        // The number differs for each invoice, while suppliers repeat every 40 and descriptions
        // every 4. Due dates move on by one day per invoice, and amounts run from 20.50 to 319.50
        // before starting again.
        b.number = QStringLiteral("FT-%1").arg(i);
        b.lines[0].description = words[i % words.size()];
        b.payments[0][0].due = QDate(2025, 1, 1).addDays(i).toString(Qt::ISODate);
        b.payments[0][0].amount = QString::number(20 + i % 300) + ".50";
        b.pdf = pdf;
        b.pdfName = QStringLiteral("FT-%1.pdf").arg(i);
        // The counter is written in base 36, padded to five places: 35 gives 0000z and 36 gives
        // 00010. This keeps the member names distinct.
        members << qMakePair(QStringLiteral("IT01234567890_%1.xml.p7m").arg(i, 5, 36, QChar(u'0')),
                             signer.sign(fixtures::invoiceXml(inv)));
        // Each invoice is followed by a small metadata member that holds no invoice, so the ZIP
        // has twice as many members as invoices.
        members << qMakePair(QStringLiteral("IT01234567890_%1_MT_001.xml").arg(i, 5, 36, QChar(u'0')),
                             QByteArray("<FileMetadati/>"));
    }
    const QString zip = dir.path() + "/fatture.zip";
    {
        // The inner block closes the file, and so flushes it, before the import opens the ZIP.
        QFile f(zip);
        if (!f.open(QIODevice::WriteOnly) || f.write(fixtures::zipOf(members)) <= 0) {
            err << "cartuvia-bench-import: no ZIP written\n";
            return 1;
        }
    }

    const QByteArray archivePath = QFile::encodeName(master + QLatin1String(Archive::kFileName));
    bench::rawReadMs(archivePath, 2); // warm the page cache
    // Twice the repeats plus one is an odd count, so the median is a true middle run: 3 repeats
    // give 7 runs.
    const double raw = bench::rawReadMs(archivePath, repeats * 2 + 1);

    // plan is given no folder, so the program folder set here selects the archive it looks in.
    // Only planning runs against master, which stays the source for the copies below.
    programfolder::setPath(master);
    qsizetype fresh = 0;
    const double planMs = bench::medianMs(repeats * 2 + 1, [&] {
        const einvoice::Plan plan = einvoice::plan({zip}, einvoice::Options());
        // Reset in each run, so the count is that of the last run and not a sum over all.
        fresh = 0;
        for (const auto &l : plan.lines)
            fresh += l.state == einvoice::State::Nuova;
    });

    // One more planning run, measured in processor time instead of wall time. Comparing it with
    // dry_run_ms shows how much of the planning is computing and how much is waiting.
    const std::clock_t cpuStart = std::clock();
    einvoice::plan({zip}, einvoice::Options());
    const double planCpuMs = 1000.0 * double(std::clock() - cpuStart) / CLOCKS_PER_SEC;

    // From here on the import stores cards, so it is pointed at the working copy.
    programfolder::setPath(work);
    std::vector<double> whole, storing;
    int stored = 0;
    for (int r = 0; r < repeats; ++r) {
        // Clears what the previous run left, documents first and then the archive. Otherwise a
        // second run would meet the cards stored by the first and no longer do the same work.
        QDir(work + "Documenti_Allegati").removeRecursively();
        if (!copyFile(master + QLatin1String(Archive::kFileName),
                      work + QLatin1String(Archive::kFileName))) {
            err << "cartuvia-bench-import: archive not copied\n";
            return 1;
        }
        // Reads the new copy once before the timer starts, so that the import finds it in the page
        // cache.
        bench::rawReadMs(QFile::encodeName(work + QLatin1String(Archive::kFileName)), 1);
        QElapsedTimer t;
        t.start();
        einvoice::Plan plan = einvoice::plan({zip}, einvoice::Options());
        // One timer covers both steps: this mark ends the planning, and subtracting it from the
        // total gives the storing time.
        const qint64 planned = t.nsecsElapsed();
        const einvoice::Stored s = einvoice::store(plan, {});
        whole.push_back(double(t.nsecsElapsed()) / 1e6);
        storing.push_back(double(t.nsecsElapsed() - planned) / 1e6);
        // Kept from the last run; it sets how many cards the comparison below appends.
        stored = s.stored;
        if (!s.ok) {
            err << "cartuvia-bench-import: " << s.error << "\n";
            return 1;
        }
    }
    // The floor of storing: the same number of cards appended by the archive alone, each
    // locked, written and synced, into a fresh copy of the archive.
    std::vector<double> appends;
    const TScheda sample = genarchive::card(7, QDate(2026, 12, 16));
    for (int r = 0; r < repeats; ++r) {
        // Copying stays outside the timing, while opening the archive counts.
        copyFile(master + QLatin1String(Archive::kFileName), work + QLatin1String(Archive::kFileName));
        QElapsedTimer t;
        t.start();
        Archive archive(work, Archive::Mode::ReadWrite);
        if (!archive.open())
            return 1;
        for (int i = 0; i < stored; ++i)
            if (!archive.append(sample))
                return 1;
        appends.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(appends.begin(), appends.end());
    // The middle element after sorting; with an even number of runs it is the higher of the two
    // middle ones, such as index 2 of 4.
    const double appendMs = appends[appends.size() / 2];
    std::sort(whole.begin(), whole.end());
    std::sort(storing.begin(), storing.end());
    const double wholeMs = whole[whole.size() / 2];
    // The per-invoice figures take off the raw read, and own work also the bare appends. With an
    // import of 900 ms, appends of 500, a raw read of 100 and 100 invoices, own work is 3.000 and
    // the import 8.000 per invoice. The medians come from separate runs, so small differences can
    // even turn out negative.
    out << "cards " << cards << "\n"
        << "invoices " << invoices << "\n"
        << "zip_mb " << QString::number(double(QFileInfo(zip).size()) / 1048576.0, 'f', 1) << "\n"
        << "new_cards " << fresh << "\n"
        << "stored_cards " << stored << "\n"
        << "raw_read_ms " << QString::number(raw, 'f', 1) << "\n"
        << "dry_run_ms " << QString::number(planMs, 'f', 1) << "\n"
        << "dry_run_cpu_ms " << QString::number(planCpuMs, 'f', 1) << "\n"
        << "import_ms " << QString::number(wholeMs, 'f', 1) << "\n"
        << "storing_ms " << QString::number(storing[storing.size() / 2], 'f', 1) << "\n"
        << "synced_appends_ms " << QString::number(appendMs, 'f', 1) << "\n"
        << "own_work_per_invoice_ms "
        << QString::number((wholeMs - appendMs - raw) / invoices, 'f', 3) << "\n"
        << "dry_run_per_invoice_ms " << QString::number((planMs - raw) / invoices, 'f', 3) << "\n"
        << "import_per_invoice_ms " << QString::number((wholeMs - raw) / invoices, 'f', 3)
        << "\n";
    return 0;
}
