// The bill editor's reading of payment codes and pages: a photo or an attached document is read
// off the window's thread, and a valid code, or else what the page's words say, is offered for
// the boxes that are still empty.
#include "editor/TfrmBolletta.h"

#include "archive/Text.h"
#include "media/Attachments.h"
#include "reading/BillReader.h"
#include "scan/CodeReader.h"
#include "ui/Seams.h"

#include <QApplication>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const QString kEmptyAmount = QStringLiteral("0,00");

// Without the decoding module the editor finds no code and, as for a photo without one, says
// nothing; why goes to the log. Called on the reading's thread, which loads the module.
bool decoderReady() {
    QString why;
    if (scan::decoderAvailable(&why))
        return true;
    qWarning("cartuvia: %s", qPrintable(why));
    return false;
}

} // namespace

void TfrmBolletta::scanPictureForCode(const QImage &picture) {
    if (picture.isNull())
        return;
    // The offer belongs to this photo: if another photo takes its place, or the card changes,
    // before the reading ends, nothing is asked.
    const qint64 photo = imgFoto->image().cacheKey();
    startCodeScan(
        [picture] { return decoderReady() ? scan::readPictureCodes(picture) : scan::Reading(); },
        [this, photo] { return imgFoto->image().cacheKey() == photo; },
        [picture](const QList<scan::PaymentCode> *codes) {
            return reading::readBillPicture(picture, {}, nullptr, codes);
        });
}

void TfrmBolletta::scanDocumentsForCode(const QStringList &names) {
    QStringList paths;
    for (const QString &name : names) {
        const QString path = attachments::documentPath(name);
        if (!path.isEmpty() && scan::isScannableName(path))
            paths << path;
    }
    if (paths.isEmpty())
        return;
    const QString position = lblPosizione->text();
    startCodeScan(
        [paths] {
            scan::Reading r;
            if (!decoderReady())
                return r;
            for (const QString &path : paths) {
                const scan::FileScan s = scan::readFile(path);
                r.codes += s.codes;
                r.refused += s.refused;
            }
            return r;
        },
        [this, position, names] {
            if (lblPosizione->text() != position)
                return false;
            const QStringList now = {lblFile01->text(), lblFile02->text(), lblFile03->text()};
            for (const QString &n : names)
                if (!now.contains(n))
                    return false;
            return true;
        },
        [paths](const QList<scan::PaymentCode> *codes) {
            for (const QString &path : paths)
                if (reading::isReadableKind(path))
                    return reading::readBill(path, {}, nullptr, codes);
            return reading::BillReading();
        });
}

void TfrmBolletta::startCodeScan(std::function<scan::Reading()> job,
                                 std::function<bool()> stillCurrent, PageJob pageJob) {
    const int generation = ++m_scanGeneration;
    ++m_scansRunning;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    auto *watcher = new QFutureWatcher<scan::Reading>(this);
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, generation, stillCurrent, pageJob] {
                watcher->deleteLater();
                const scan::Reading reading = watcher->result();
                const auto code = scan::bestCode(reading.codes);
                // Only the latest reading may ask, and only about what is still on screen.
                const bool current =
                    generation == m_scanGeneration && isVisible() && stillCurrent();
                if (current && code && pageJob) {
                    // The page around the code (a receipt's stamp and date, the bill's number)
                    // joins the code's values in one offer: the reading ends when it is read.
                    const scan::PaymentCode found = *code;
                    startPageRead(
                        [pageJob, found] {
                            const QList<scan::PaymentCode> codes{found};
                            return pageJob(&codes);
                        },
                        stillCurrent,
                        [this, found](const reading::BillReading *page) {
                            QApplication::restoreOverrideCursor();
                            --m_scansRunning;
                            if (page)
                                offerCodeWithPage(found, *page);
                            emit codeScanFinished();
                        });
                    return;
                }
                QApplication::restoreOverrideCursor();
                --m_scansRunning;
                if (current) {
                    if (code)
                        offerCode(*code);
                    else if (!reading.refused.isEmpty())
                        // A code seen but refused is told: silence would read as "no code".
                        seams::warning(this, scan::refusalText(reading.refused.first()) +
                                                 QStringLiteral(".\r\n\r\nI dati della "
                                                                "bolletta vanno scritti a mano."));
                    else if (pageJob)
                        startPageRead([pageJob] { return pageJob(nullptr); }, stillCurrent,
                                      [this](const reading::BillReading *page) {
                                          if (page)
                                              offerPage(*page);
                                      });
                }
                emit codeScanFinished();
            });
    watcher->setFuture(QtConcurrent::run(std::move(job)));
}

void TfrmBolletta::offerCode(const scan::PaymentCode &code) {
    if (seams::confirm(this, scan::fillQuestion(code)))
        fillFromCode(code);
}

void TfrmBolletta::fillFromCode(const scan::PaymentCode &code) {
    for (const auto &[field, value] : scan::cardValues(code)) {
        QLineEdit *box = fieldBox(field);
        const QString now = text::trim(box->text());
        if (!now.isEmpty() && !(box == txtImporto && now == kEmptyAmount))
            continue;
        box->setText(text::leftPart(value, box->maxLength()));
    }
}

void TfrmBolletta::startPageRead(std::function<reading::BillReading()> job,
                                 std::function<bool()> stillCurrent,
                                 std::function<void(const reading::BillReading *)> offer) {
    const int generation = m_scanGeneration;
    ++m_pagesRunning;
    auto *watcher = new QFutureWatcher<reading::BillReading>(this);
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, generation, stillCurrent, offer] {
                watcher->deleteLater();
                --m_pagesRunning;
                if (generation == m_scanGeneration && isVisible() && stillCurrent()) {
                    const reading::BillReading page = watcher->result();
                    offer(&page);
                } else {
                    offer(nullptr);
                }
                emit pageReadFinished();
            });
    watcher->setFuture(QtConcurrent::run(std::move(job)));
}

TScheda TfrmBolletta::boxesNow() const {
    TScheda now;
    for (int i = 0; i < int(Field::Pagato); ++i)
        if (QLineEdit *box = fieldBox(Field(i)))
            now[Field(i)] = box->text();
    return now;
}

void TfrmBolletta::offerCodeWithPage(const scan::PaymentCode &code,
                                     const reading::BillReading &page) {
    // The page's card already carries the code's values over its own; when the page adds
    // nothing, the code's own question says exactly what it holds.
    const reading::PageOffer offer = reading::offerFor(page, boxesNow());
    if (reading::addsToCode(offer, code))
        takeOffer(offer);
    else
        offerCode(code);
}

void TfrmBolletta::offerPage(const reading::BillReading &page) {
    takeOffer(reading::offerFor(page, boxesNow()));
}

void TfrmBolletta::takeOffer(const reading::PageOffer &offer) {
    if (offer.values.isEmpty() || !seams::confirm(this, offer.question))
        return;
    for (const auto &[field, value] : offer.values)
        if (QLineEdit *box = fieldBox(field))
            box->setText(text::leftPart(value, box->maxLength()));
    if (offer.paid && !chkPagato->isChecked() &&
        seams::confirm(this, reading::paidQuestion(txtDataPag->text())))
        chkPagato->setChecked(true);
}
