#include "import/Importer.h"

#include "archive/Amount.h"
#include "archive/Archive.h"
#include "archive/DateText.h"
#include "archive/Duplicates.h"
#include "archive/FolderLock.h"
#include "archive/ProgramFolder.h"
#include "archive/SaveRules.h"
#include "archive/Text.h"
#include "base/Clock.h"
#include "base/FileIo.h"
#include "calendar/Series.h"
#include "import/InvoiceCards.h"
#include "import/InvoiceSource.h"
#include "media/Attachments.h"
#include "reading/BillReader.h"
#include "sync/Base.h"

#include <QDate>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <iterator>
#include <optional>

namespace einvoice {

namespace {

// Case folding of the archive's code page: a-z and the accented letters of Windows-1252.
unsigned char foldCp1252(unsigned char b) {
    if (b >= 'a' && b <= 'z')
        return b - 32;
    if (b >= 0xE0 && b <= 0xFE && b != 0xF7)
        return b - 32;
    switch (b) {
    case 0x9A:
        return 0x8A;
    case 0x9C:
        return 0x8C;
    case 0x9E:
        return 0x8E;
    case 0xFF:
        return 0x9F;
    default:
        return b;
    }
}

QByteArray foldAccents(QByteArray bytes) {
    for (char &c : bytes)
        c = char(foldCp1252(static_cast<unsigned char>(c)));
    return bytes;
}

// A holder as the history compares it: trimmed, runs of blanks as one (as the series fold it),
// case folded with the accented letters too; on the stored bytes, so that nothing is decoded
// for the cards of other holders.
QByteArray holderKey(const char *record) {
    const auto [bytes, length] = trimmedFieldBytes(record, Field::Intestatario);
    return foldAccents(series::foldBytes(bytes, length));
}

QByteArray foldedField(const char *record, Field f) {
    const auto [bytes, length] = trimmedFieldBytes(record, f);
    return foldAccents(QByteArray(bytes, length));
}

// The same invoice: supplier (the card's holder, folded as the history folds it), number,
// issue date and amount. Empty for a card without an invoice number (a card typed from a paper
// bill is left to the duplicate rule). The due date is not part of it: an invoice that gives
// none is stored once the editor has completed it, and must be known again on the next import.
QByteArray invoiceKey(const char *record) {
    const QByteArray number = foldedField(record, Field::Fattura);
    if (number.isEmpty())
        return {};
    QByteArray key = holderKey(record);
    key.append('\0').append(number).append('\0');
    key.append(foldedField(record, Field::DataFat)).append('\0');
    if (const auto value = amount::read(decodeField(record, Field::Importo)))
        key.append('=').append(QByteArray::number(*value + 0.0, 'g', 17));
    else
        key.append('~').append(foldedField(record, Field::Importo));
    return key;
}

// The due date as the invoice key's companion, empty when the card gives none.
QByteArray dueKey(const char *record, int currentYear) {
    if (const auto due = datetext::parse(decodeField(record, Field::DataSca), currentYear))
        return '=' + QByteArray::number(due->toJulianDay());
    const QByteArray text = foldedField(record, Field::DataSca);
    return text.isEmpty() ? QByteArray() : '~' + text;
}

struct Wanted {
    QSet<QByteArray> holders, contos, numbers;
    QSet<QByteArray> codes; // supply, customer and contract codes and accounts read from pages
};

// The fields whose stored value names the holder of a bill read from its pages.
constexpr Field kHolderCodes[] = {Field::CodPod, Field::CodContratto, Field::Conto,
                                  Field::CodCliente};

// A code as the archive's look-up compares it: folded, without blanks; empty for values that
// name no holder (a way of payment, pagoPA).
QByteArray codeKey(const char *record, Field f) {
    QByteArray key = foldedField(record, f);
    key.replace(' ', QByteArray());
    static const QSet<QByteArray> ways = {
        "PAGOPA", "DOMICILIAZIONE BANCARIA", "BOLLETTINO DI C/C POSTALE", "BONIFICO", "CONTANTI",
        "ASSEGNO"};
    if (key.size() < 5 || ways.contains(foldedField(record, f)))
        return {};
    return QByteArray(1, char('0' + int(f) % 10)) + key;
}

// The cards of a bill read from its pages, or why it gives none; true when the reading was
// cancelled before it ended.
bool readBillLines(const QString &path, const Options &options, std::vector<Line> &lines,
                   std::vector<QString> &tipoFromWords) {
    const reading::BillReading r = reading::readBill(path, options.pageLimits, options.cancel);
    const bool cancelled = options.cancel && options.cancel->load() && !r.error.isEmpty();
    auto words = [&] {
        for (const reading::Page &p : r.document.pages)
            if (!p.words.isEmpty())
                return true;
        return false;
    };
    QFile file(path);
    QByteArray bytes;
    if (r.error.isEmpty() && file.open(QIODevice::ReadOnly) &&
        file.size() <= options.pageLimits.bytes)
        bytes = file.readAll();
    if (!r.error.isEmpty() || !words() || bytes.isEmpty()) {
        Line l;
        l.file = path;
        l.error = !r.error.isEmpty() ? r.error
                  : bytes.isEmpty()  ? QStringLiteral("il file %1 non si legge").arg(path)
                                     : QStringLiteral("nessun testo leggibile nella pagina");
        lines.push_back(std::move(l));
        tipoFromWords.emplace_back();
        return cancelled;
    }
    const auto document = std::make_shared<const reading::Document>(r.document);
    const bool pdf = bytes.startsWith("%PDF-");
    for (const reading::BillFields &f : r.cards) {
        Line l;
        l.file = path;
        l.state = State::Nuova;
        l.card = asStored(f.card);
        l.supplier = l.card[Field::Intestatario];
        l.received = bytes;
        l.receivedName = QFileInfo(path).fileName();
        const QString number = l.card[Field::Fattura], date = l.card[Field::DataFat];
        l.fileDescription =
            number.isEmpty()
                ? (pdf ? QStringLiteral("Bolletta (PDF)") : QStringLiteral("Bolletta (immagine)"))
            : date.isEmpty() ? QStringLiteral("Bolletta n. %1").arg(number)
                             : QStringLiteral("Bolletta n. %1 del %2").arg(number, date);
        l.sources = f.sources;
        l.document = document;
        l.notice = r.notice;
        lines.push_back(std::move(l));
        tipoFromWords.push_back(f.tipoFromWords);
    }
    return false;
}

// What one run of the archive's records found; runs are merged in file order.
struct Found {
    QHash<QByteArray, qint64> latestOfHolder;
    QHash<QByteArray, qint64> latestOfCode;
    QHash<QByteArray, qint64> firstDuplicate;
    QHash<QByteArray, qint64> firstInvoice;
    QHash<QByteArray, qint64> firstInvoiceDue; // invoice key, '\0', due key
    qint64 count = 0;
};

// The attachment slots an import fills.
constexpr Field kDocumentSlots[] = {Field::File01, Field::File02};

} // namespace

QString stateName(State s) {
    switch (s) {
    case State::Nuova:
        return QStringLiteral("nuova");
    case State::Presente:
        return QStringLiteral("presente");
    case State::Incompleta:
        return QStringLiteral("incompleta");
    case State::Illeggibile:
        break;
    }
    return QStringLiteral("illeggibile");
}

QStringList fieldNames(const QList<Field> &fields) {
    QStringList out;
    for (Field f : fields)
        out << QString::fromLatin1(fieldSpec(f).name);
    return out;
}

FileReading read(const QString &path, const Options &options) {
    FileReading out;
    out.path = path;
    if (reading::isReadableKind(path)) {
        out.cancelled = readBillLines(path, options, out.lines, out.tipoFromWords);
        return out;
    }
    auto unreadable = [&](const QString &file, const QString &error) {
        Line l;
        l.file = file;
        l.error = error;
        out.lines.push_back(std::move(l));
        out.tipoFromWords.emplace_back();
    };
    unpackFile(path, options.limits, [&](Piece &&piece) {
        if (!piece.error.isEmpty())
            return unreadable(piece.source, piece.error);
        Reading r = readInvoice(piece.xml, options.limits);
        if (!r.error.isEmpty())
            return unreadable(piece.source, r.error);
        for (Draft &d : r.drafts) {
            Line l;
            l.file = piece.source;
            l.state = State::Nuova;
            l.card = std::move(d.card);
            l.supplier = d.supplier;
            l.received = piece.received;
            l.receivedName = piece.name;
            l.fileDescription = d.fileDescription;
            l.pdf = d.pdf;
            l.pdfName = d.pdfName;
            out.lines.push_back(std::move(l));
            out.tipoFromWords.push_back(d.tipoFromWords);
        }
    });
    return out;
}

Plan plan(const QStringList &files, const Options &options,
          const std::function<void(int)> &progress) {
    std::vector<std::shared_ptr<const FileReading>> readings;
    int done = 0;
    for (const QString &path : files) {
        readings.push_back(std::make_shared<const FileReading>(read(path, options)));
        if (progress)
            progress(++done);
    }
    return judge(readings, options);
}

Plan judge(const std::vector<std::shared_ptr<const FileReading>> &readings,
           const Options &options) {
    Plan out;
    std::vector<QString> tipoFromWords; // per line
    for (const auto &r : readings) {
        out.lines.insert(out.lines.end(), r->lines.cbegin(), r->lines.cend());
        tipoFromWords.insert(tipoFromWords.end(), r->tipoFromWords.cbegin(),
                             r->tipoFromWords.cend());
    }

    const int year = appclock::today().year();
    // Every card as it would be stored, and what the pass over the archive must look for.
    std::vector<QByteArray> records(out.lines.size());
    Wanted wanted;
    for (size_t i = 0; i < out.lines.size(); ++i) {
        if (out.lines[i].state == State::Illeggibile)
            continue;
        records[i] = QByteArray(kRecordSize, '\0');
        out.lines[i].card.encode(records[i].data());
        wanted.holders.insert(holderKey(records[i].constData()));
        wanted.contos.insert(foldedField(records[i].constData(), Field::Conto));
        wanted.numbers.insert(foldedField(records[i].constData(), Field::Fattura));
        if (out.lines[i].document)
            for (Field f : kHolderCodes)
                if (const QByteArray key = codeKey(records[i].constData(), f); !key.isEmpty())
                    wanted.codes.insert(key);
    }

    std::vector<Found> parts;
    Found found;
    // The archive the plan reads: storing looks again at what was added to it since.
    out.archiveIdentity =
        fileio::identityOf(programfolder::file(QLatin1String(Archive::kFileName)));
    if (!records.empty() &&
        QFileInfo::exists(programfolder::file(QLatin1String(Archive::kFileName)))) {
        out.archiveOk = Archive::scanInParts(
            programfolder::path(), Archive::Mode::ReadOnly,
            [&](int n) { parts.assign(size_t(n), Found()); },
            [&](int part, const char *record, qint64 position) {
                Found &f = parts[size_t(part)];
                f.count = std::max(f.count, position);
                const QByteArray holder = holderKey(record);
                if (wanted.holders.contains(holder))
                    f.latestOfHolder.insert(holder, position); // file order: the last wins
                if (!wanted.codes.isEmpty())
                    for (Field c : kHolderCodes)
                        if (const QByteArray key = codeKey(record, c); wanted.codes.contains(key))
                            f.latestOfCode.insert(key, position);
                if (wanted.contos.contains(foldedField(record, Field::Conto))) {
                    const QByteArray key = duplicates::keyOf(record, year);
                    if (!key.isEmpty() && !f.firstDuplicate.contains(key))
                        f.firstDuplicate.insert(key, position);
                }
                if (wanted.numbers.contains(foldedField(record, Field::Fattura))) {
                    const QByteArray key = invoiceKey(record);
                    if (!key.isEmpty()) {
                        if (!f.firstInvoice.contains(key))
                            f.firstInvoice.insert(key, position);
                        const QByteArray withDue = key + '\0' + dueKey(record, year);
                        if (!f.firstInvoiceDue.contains(withDue))
                            f.firstInvoiceDue.insert(withDue, position);
                    }
                }
            },
            &out.archiveError);
        for (const Found &f : parts) {
            found.count = std::max(found.count, f.count);
            for (auto it = f.latestOfHolder.cbegin(); it != f.latestOfHolder.cend(); ++it)
                found.latestOfHolder[it.key()] =
                    std::max(found.latestOfHolder.value(it.key()), it.value());
            for (auto it = f.latestOfCode.cbegin(); it != f.latestOfCode.cend(); ++it)
                found.latestOfCode[it.key()] =
                    std::max(found.latestOfCode.value(it.key()), it.value());
            for (auto it = f.firstDuplicate.cbegin(); it != f.firstDuplicate.cend(); ++it)
                if (!found.firstDuplicate.contains(it.key()))
                    found.firstDuplicate.insert(it.key(), it.value());
            for (auto it = f.firstInvoice.cbegin(); it != f.firstInvoice.cend(); ++it)
                if (!found.firstInvoice.contains(it.key()))
                    found.firstInvoice.insert(it.key(), it.value());
            for (auto it = f.firstInvoiceDue.cbegin(); it != f.firstInvoiceDue.cend(); ++it)
                if (!found.firstInvoiceDue.contains(it.key()))
                    found.firstInvoiceDue.insert(it.key(), it.value());
        }
        if (!out.archiveOk)
            return out;
        out.archiveCards = found.count;
    }

    // The holders' latest cards, read once each.
    QHash<qint64, TScheda> latest;
    if (!found.latestOfHolder.isEmpty() || !found.latestOfCode.isEmpty()) {
        Archive archive(programfolder::path(), Archive::Mode::ReadOnly);
        if (!archive.open()) {
            out.archiveOk = false;
            out.archiveError = archive.errorString();
            return out;
        }
        QList<qint64> wantedCards = found.latestOfHolder.values();
        wantedCards += found.latestOfCode.values();
        for (qint64 p : std::as_const(wantedCards)) {
            if (latest.contains(p))
                continue;
            const auto card = archive.readCard(p);
            if (!card) {
                out.archiveOk = false;
                out.archiveError = archive.errorString();
                return out;
            }
            latest.insert(p, *card);
        }
    }

    // The run's cards first as stored, so that the instalments of one invoice are known: the
    // due date tells apart payments of the same amount of one invoice, and nothing else (a due
    // date completed or moved in the editor leaves the card the same invoice's).
    std::vector<QByteArray> invoices(out.lines.size()), dues(out.lines.size());
    QHash<QByteArray, QSet<QByteArray>> duesOfInvoice;
    for (size_t i = 0; i < out.lines.size(); ++i) {
        Line &l = out.lines[i];
        if (l.state == State::Illeggibile)
            continue;
        const char *record = records[i].constData();
        qint64 history = found.latestOfHolder.value(holderKey(record));
        if (l.document) {
            // A bill read from its pages: a code a stored card holds names its holder, and that
            // holder's latest card gives the supplier as the archive writes it, and the account.
            qint64 byCode = 0;
            for (Field f : kHolderCodes)
                if (const QByteArray key = codeKey(record, f); !key.isEmpty() && !byCode)
                    byCode = found.latestOfCode.value(key);
            if (byCode) {
                const TScheda &holder = latest[byCode];
                const reading::ValueSource archive{
                    0, QString::fromLatin1(reading::kHowArchive), holder[Field::Intestatario], {}};
                if (!holder[Field::Intestatario].isEmpty() &&
                    holder[Field::Intestatario] != l.card[Field::Intestatario]) {
                    l.card[Field::Intestatario] = holder[Field::Intestatario];
                    l.supplier = holder[Field::Intestatario];
                    l.sources.insert(int(Field::Intestatario), archive);
                }
                if (l.card[Field::Conto].isEmpty() && !holder[Field::Conto].isEmpty()) {
                    l.card[Field::Conto] = holder[Field::Conto];
                    l.sources.insert(int(Field::Conto), {0, archive.how, holder[Field::Conto], {}});
                }
                l.card.encode(records[i].data());
                record = records[i].constData();
                history = std::max(history, byCode);
                if (const qint64 h = found.latestOfHolder.value(holderKey(record)))
                    history = h;
            }
        }
        const TScheda *last = history ? &latest[history] : nullptr;
        if (l.document && last && l.card[Field::Esecutore].isEmpty() &&
            !(*last)[Field::Esecutore].isEmpty()) {
            l.card[Field::Esecutore] = (*last)[Field::Esecutore];
            l.sources.insert(
                int(Field::Esecutore),
                {0, QString::fromLatin1(reading::kHowArchive), (*last)[Field::Esecutore], {}});
        }
        if (last && !(*last)[Field::TipoBolletta].isEmpty())
            l.card[Field::TipoBolletta] = (*last)[Field::TipoBolletta];
        else if (!tipoFromWords[i].isEmpty())
            l.card[Field::TipoBolletta] = tipoFromWords[i];
        else
            l.card[Field::TipoBolletta] = text::trim(options.tipo);
        if (last && !(*last)[Field::Preavviso].isEmpty())
            l.card[Field::Preavviso] = (*last)[Field::Preavviso];
        l.card = asStored(l.card);
        l.card.encode(records[i].data());
        invoices[i] = invoiceKey(record);
        dues[i] = dueKey(record, year);
        if (!invoices[i].isEmpty())
            duesOfInvoice[invoices[i]].insert(dues[i]);
    }

    qint64 next = found.count;
    QHash<QByteArray, size_t> seenInvoice, seenDuplicate; // cards of this run
    for (size_t i = 0; i < out.lines.size(); ++i) {
        Line &l = out.lines[i];
        if (l.state == State::Illeggibile)
            continue;
        const char *record = records[i].constData();
        l.missing = saverules::missingRequired(l.card);

        const bool instalment = duesOfInvoice.value(invoices[i]).size() > 1 && !dues[i].isEmpty();
        const QByteArray invoice =
            invoices[i].isEmpty() || !instalment ? invoices[i] : invoices[i] + '\0' + dues[i];
        const QByteArray duplicate = duplicates::keyOf(record, year);
        qint64 stored = invoice.isEmpty() ? 0
                        : instalment      ? found.firstInvoiceDue.value(invoice)
                                          : found.firstInvoice.value(invoice);
        if (!stored && !duplicate.isEmpty())
            stored = found.firstDuplicate.value(duplicate);
        std::optional<size_t> earlier;
        if (!invoice.isEmpty() && seenInvoice.contains(invoice))
            earlier = seenInvoice.value(invoice);
        else if (!duplicate.isEmpty() && seenDuplicate.contains(duplicate))
            earlier = seenDuplicate.value(duplicate);
        if (stored) {
            l.state = State::Presente;
            l.position = stored;
        } else if (earlier) {
            l.state = State::Presente;
            l.position = out.lines[*earlier].position;
        } else {
            l.state = l.missing.isEmpty() ? State::Nuova : State::Incompleta;
            if (l.state == State::Nuova)
                l.position = ++next;
            if (!invoice.isEmpty())
                seenInvoice.insert(invoice, i);
            if (!duplicate.isEmpty())
                seenDuplicate.insert(duplicate, i);
        }
        if (l.state == State::Incompleta)
            l.error = QStringLiteral("manca %1").arg(saverules::missingWords(l.missing));
    }
    return out;
}

namespace {

// The documents of a line copied in (synced or not), its slots filled; false on failure.
bool copyDocuments(Line &line, bool sync, QStringList *names) {
    const QString file = attachments::storeBytes(line.received, line.receivedName, sync);
    if (file.isEmpty())
        return false;
    line.card[Field::File01] = file;
    line.card[Field::Desc01] = line.fileDescription;
    *names << file;
    if (!line.pdf.isEmpty()) {
        const QString pdf = attachments::storeBytes(line.pdf, line.pdfName, sync);
        if (pdf.isEmpty())
            return false;
        line.card[Field::File02] = pdf;
        line.card[Field::Desc02] = QStringLiteral("Copia di cortesia");
        *names << pdf;
    }
    line.card = asStored(line.card);
    return true;
}

} // namespace

bool attachDocuments(Line &line) {
    QStringList names;
    return copyDocuments(line, true, &names);
}

Stored store(Plan &plan, const std::function<bool(const Line &)> &chosen,
             const std::function<void(int)> &progress) {
    Stored out;
    std::vector<Line *> lines;
    for (Line &l : plan.lines)
        if (l.state == State::Nuova && !l.stored && (!chosen || chosen(l)))
            lines.push_back(&l);
    // Every document first, waiting for the disk once for all of them; then the cards, each
    // synced before the next, none naming a document that is not on the disk. A crash between
    // the two leaves documents that the next run shares, since their bytes are the same.
    QStringList names;
    const QString folder = programfolder::path();
    // Held while the documents go in, so that no restore swaps their folder meanwhile; one
    // that comes before the cards is found below.
    std::optional<folderlock::Writer> documentsLock(std::in_place, folder);
    if (!documentsLock->ok()) {
        out.ok = false;
        out.error = documentsLock->errorString();
        return out;
    }
    for (Line *l : lines) {
        if (!copyDocuments(*l, false, &names)) {
            out.ok = false;
            out.error = QStringLiteral("impossibile copiare i documenti della fattura nella "
                                       "cartella Documenti_Allegati (%1)")
                            .arg(l->file);
            return out;
        }
    }
    if (!names.isEmpty() && !attachments::syncDocuments(names)) {
        out.ok = false;
        out.error = QStringLiteral("impossibile scrivere sul disco i documenti copiati nella "
                                   "cartella Documenti_Allegati");
        return out;
    }
    documentsLock.reset();
    const QString archivePath = folder + QLatin1String(Archive::kFileName);
    const int year = appclock::today().year();
    // What the plan saw may be out of date by now: another import, the editor or a restore
    // may have written since. Each card is looked up again under the folder's writer lock, in
    // the cards stored after the plan's read (all of them when the archive is another file).
    struct Seen {
        std::optional<fileio::Identity> archive;
        qint64 upTo = 0;
        QHash<QByteArray, qint64> invoices, invoiceDues, duplicates;
        void add(const char *record, qint64 position, int year) {
            if (const QByteArray key = invoiceKey(record); !key.isEmpty()) {
                invoices.insert(key, position);
                invoiceDues.insert(key + '\0' + dueKey(record, year), position);
            }
            if (const QByteArray key = duplicates::keyOf(record, year); !key.isEmpty())
                duplicates.insert(key, position);
        }
    } seen;
    // The instalments of one invoice are told apart by their due dates, as the plan tells them.
    QHash<QByteArray, QSet<QByteArray>> duesOfInvoice;
    for (const Line &l : plan.lines) {
        if (l.state == State::Illeggibile)
            continue;
        char record[kRecordSize];
        l.card.encode(record);
        if (const QByteArray key = invoiceKey(record); !key.isEmpty())
            duesOfInvoice[key].insert(dueKey(record, year));
    }
    seen.archive = plan.archiveIdentity;
    seen.upTo = plan.archiveCards;
    Archive archive(folder, Archive::Mode::ReadWrite);
    auto stop = [&](const QString &why) {
        out.ok = false;
        out.error = why;
        // The positions the plan foresaw belong to no card now.
        for (Line *l : lines)
            if (!l->stored && l->state == State::Nuova)
                l->position = 0;
        return out;
    };
    for (Line *l : lines) {
        const folderlock::Writer lock(folder);
        if (!lock.ok())
            return stop(lock.errorString());
        if (!archive.isOpen() && !archive.open())
            return stop(archive.errorString());
        if (const auto now = fileio::identityOf(archivePath); now != seen.archive) {
            seen = Seen{};
            seen.archive = now;
        }
        const auto count = archive.count();
        if (!count)
            return stop(archive.errorString());
        char record[kRecordSize];
        for (qint64 p = std::min(seen.upTo, *count) + 1; p <= *count; ++p) {
            if (!archive.readRecord(p, record))
                return stop(archive.errorString());
            seen.add(record, p, year);
        }
        seen.upTo = *count;
        // A restore since the documents went in took them aside with the folder they were in:
        // they are put in again, under the lock, before a card names them.
        const bool documentsThere =
            std::all_of(std::begin(kDocumentSlots), std::end(kDocumentSlots), [&](Field slot) {
                const QString name = l->card[slot].trimmed();
                return name.isEmpty() ||
                       fileio::kindOf(attachments::documentPath(name)) == fileio::Kind::File;
            });
        QStringList again;
        if (!documentsThere && !copyDocuments(*l, true, &again))
            return stop(QStringLiteral("impossibile copiare i documenti della fattura nella "
                                       "cartella Documenti_Allegati (%1)")
                            .arg(l->file));
        l->card.encode(record);
        const QByteArray invoice = invoiceKey(record);
        const QByteArray due = dueKey(record, year);
        const bool instalment = duesOfInvoice.value(invoice).size() > 1 && !due.isEmpty();
        const QByteArray duplicate = duplicates::keyOf(record, year);
        qint64 already = invoice.isEmpty() ? 0
                         : instalment      ? seen.invoiceDues.value(invoice + '\0' + due)
                                           : seen.invoices.value(invoice);
        if (!already && !duplicate.isEmpty())
            already = seen.duplicates.value(duplicate);
        if (already) {
            l->state = State::Presente;
            l->position = already;
            continue;
        }
        const auto position = archive.append(l->card);
        if (!position)
            return stop(archive.errorString());
        // A merge of a synchronised folder tells this computer's cards from the other's by it.
        syncing::noteWrittenHere(folder, *position, record, false);
        seen.add(record, *position, year);
        seen.upTo = std::max(seen.upTo, *position);
        l->position = *position;
        l->stored = true;
        ++out.stored;
        if (progress)
            progress(out.stored);
    }
    return out;
}

} // namespace einvoice
