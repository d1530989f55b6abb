#include "Click.h"
#include "TestSupport.h"

#include "editor/TfrmBolletta.h"
#include "media/MediaArtwork.h"
#include "media/TfrmWebCam.h"
#include "media/CameraSource.h"
#include "ui/PictureBox.h"
#include "app/WindowSet.h"

#include <QCameraDevice>
#include <QMediaDevices>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>

// A camera that produces frames on a thread of its own, as a real one does.
class FakeCamera : public CameraSource {
public:
    explicit FakeCamera(QObject *parent) : CameraSource(parent), m_handOver(frameHandOver()) {}
    ~FakeCamera() override { closeGate(); }
    void start() override {
        m_active = true;
        openGate();
    }
    void stop() override {
        m_active = false;
        closeGate();
    }
    bool isActive() const override { return m_active; }
    // Called on the camera's thread: returns once the frame has been handed over (or refused).
    void send(const QImage &frame) {
        m_handOver([frame] { return frame; });
    }
    // Like a real camera thread, it may keep only the hand-over, never the source itself.
    HandOver handOverOnly() const { return m_handOver; }

private:
    HandOver m_handOver;
    bool m_active = false;
};

namespace {

// Acts on the first queued call that reaches the camera object, before it runs: the moment a
// frame handed over by the camera thread waits for the window thread. act returns true to hold
// the call back (it is then never run).
class OnQueuedCall : public QObject {
public:
    explicit OnQueuedCall(std::function<bool()> act) : m_act(std::move(act)) {}
    int seen = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::MetaCall && seen++ == 0)
            return m_act();
        return false;
    }

private:
    std::function<bool()> m_act;
};

QImage frameOf(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QImage placeholder(const QString &resource) {
    return mediaart::render(resource, QSize(366, 274)).convertToFormat(QImage::Format_RGB32);
}


} // namespace

class TestWebCam : public QObject {
    Q_OBJECT

    FakeCamera *m_camera = nullptr;
    std::atomic<int> m_delivered{0};
    QThread *m_deliveryThread = nullptr;

    // Sends one frame from a thread of its own; true when that thread came back, and then
    // deliveredOnReturn holds how many frames the window had received by that moment.
    bool sendFrame(const QImage &frame, int *deliveredOnReturn = nullptr) {
        std::atomic<bool> finished{false};
        std::atomic<int> seen{-1};
        std::thread camera([&] {
            m_camera->send(frame);
            seen = m_delivered.load();
            finished = true;
        });
        for (int i = 0; i < 500 && !finished; ++i)
            QTest::qWait(10);
        const bool ok = finished;
        if (!ok)
            m_camera->stop(); // lets the thread go, so the test can end
        camera.join();
        if (deliveredOnReturn)
            *deliveredOnReturn = seen;
        return ok;
    }

    // A frame handed over from a camera thread of its own, as in sendFrame; copies counts the
    // times the window thread took the frame, returned turns true when the thread is let go.
    std::thread sendCountingCopies(std::atomic<int> &copies, std::atomic<bool> &returned) {
        return std::thread([&copies, &returned, send = m_camera->handOverOnly()] {
            send([&copies] {
                ++copies;
                return frameOf(QSize(640, 480), Qt::green);
            });
            returned = true;
        });
    }

    // A webcam window on a fake camera that counts what reaches the user-interface thread.
    std::unique_ptr<TfrmWebCam> openWindow() {
        auto w = std::make_unique<TfrmWebCam>();
        m_camera = dynamic_cast<FakeCamera *>(w->camCamera);
        if (!m_camera)
            qFatal("the webcam window did not take its camera from the factory");
        m_delivered = 0;
        connect(m_camera, &CameraSource::frameReady, this, [this] {
            m_deliveryThread = QThread::currentThread();
            ++m_delivered;
        });
        w->show();
        return w;
    }

private slots:
    void init() {
        CameraSource::setFactory([](QObject *parent) { return new FakeCamera(parent); });
    }
    void cleanup() { CameraSource::setFactory({}); }

    void opensWithPlaceholdersAndCameraOff() {
        auto w = openWindow();
        QCOMPARE(w->windowTitle(), QStringLiteral(" Cattura foto con webcam"));
        QCOMPARE(w->size(), QSize(807, 405));
        QVERIFY(!m_camera->isActive());
        const QImage webcam = placeholder(mediaart::kWebcam);
        QVERIFY(!webcam.isNull());
        QCOMPARE(w->imgCamera->image(), webcam);
        QCOMPARE(w->imgBianco->image(), webcam);
        QCOMPARE(w->imgTarget->image(), placeholder(mediaart::kFotocamera));
        QVERIFY(w->imgTarget->image() != webcam);
        QVERIFY(!w->imgBianco->isVisible());
        QCOMPARE(w->btnAccendi->text(), QStringLiteral("Accendi webcam"));
        QCOMPARE(w->btnSpegni->text(), QStringLiteral("Spegni webcam"));
        QCOMPARE(w->btnCattura->text(), QStringLiteral("Cattura foto"));
        QCOMPARE(w->btnSalvaFotogramma->text(), QStringLiteral("Salva foto su disco"));
        QCOMPARE(w->btnImportaFoto->text(), QStringLiteral("Importa foto in scheda"));
        QCOMPARE(w->btnClose->text(), QStringLiteral("Annulla"));
        QVERIFY(!(w->windowFlags() & Qt::WindowCloseButtonHint));
    }

    void liveFramesReachThePreviewOnTheWindowThread() {
        auto w = openWindow();
        clickOn(w->btnAccendi);
        QVERIFY(m_camera->isActive());

        const QImage first = frameOf(QSize(640, 480), Qt::red);
        int seen = -1;
        QVERIFY(sendFrame(first, &seen));
        // The camera thread waited until the window had the frame.
        QCOMPARE(seen, 1);
        QCOMPARE(m_deliveryThread, w->thread());
        QCOMPARE(w->imgCamera->image(), first);

        const QImage second = frameOf(QSize(1280, 720), Qt::green);
        QVERIFY(sendFrame(second, &seen));
        QCOMPARE(seen, 2);
        QCOMPARE(w->imgCamera->image(), second);
        QCOMPARE(w->imgCamera->image().size(), QSize(1280, 720));
    }

    void switchingOffKeepsTheLastFrameAndOnAgainGoesOn() {
        auto w = openWindow();
        const QImage early = frameOf(QSize(320, 240), Qt::yellow);
        QVERIFY(sendFrame(early)); // camera still off: refused at once
        QCOMPARE(m_delivered.load(), 0);
        QCOMPARE(w->imgCamera->image(), placeholder(mediaart::kWebcam));

        clickOn(w->btnAccendi);
        const QImage last = frameOf(QSize(640, 480), Qt::blue);
        QVERIFY(sendFrame(last));
        clickOn(w->btnSpegni);
        QVERIFY(!m_camera->isActive());
        QVERIFY(sendFrame(frameOf(QSize(640, 480), Qt::black)));
        QCOMPARE(m_delivered.load(), 1);
        QCOMPARE(w->imgCamera->image(), last);

        clickOn(w->btnAccendi);
        const QImage again = frameOf(QSize(800, 600), Qt::cyan);
        QVERIFY(sendFrame(again));
        QCOMPARE(w->imgCamera->image(), again);
    }

    void stoppingWhileAFrameWaitsDoesNotHang() {
        auto w = openWindow();
        clickOn(w->btnAccendi);
        const QImage shown = frameOf(QSize(640, 480), Qt::red);
        QVERIFY(sendFrame(shown));
        // A frame posted but not yet run when the camera stops: the camera thread must be let
        // go without the window thread turning its event loop, and the stale frame dropped.
        // The camera is stopped at the very moment the frame's call reaches the window
        // thread, before it runs.
        std::atomic<int> copies{0};
        std::atomic<bool> returned{false};
        OnQueuedCall hook([&] {
            m_camera->stop();
            for (int i = 0; i < 500 && !returned; ++i) // no event is handled meanwhile
                QThread::msleep(10);
            return false; // the call runs now, on a stopped camera
        });
        m_camera->installEventFilter(&hook);
        std::thread camera = sendCountingCopies(copies, returned);
        for (int i = 0; i < 500 && hook.seen == 0; ++i)
            QTest::qWait(10);
        QCOMPARE(hook.seen, 1); // the frame was waiting when the camera stopped
        QVERIFY(returned);      // and the camera thread went free inside the stop
        camera.join();
        QCoreApplication::processEvents();
        m_camera->removeEventFilter(&hook);
        QCOMPARE(copies.load(), 0); // the stale frame's call ran and dropped it
        QCOMPARE(w->imgCamera->image(), shown);
        QCOMPARE(m_delivered.load(), 1);
    }

    void closingWhileAFrameWaitsLetsTheCameraGo() {
        auto w = openWindow();
        clickOn(w->btnAccendi);
        std::atomic<int> copies{0};
        std::atomic<bool> returned{false};
        // The frame's call is held back when it reaches the window thread: the window closes
        // while the camera thread waits for it.
        OnQueuedCall hook([] { return true; });
        m_camera->installEventFilter(&hook);
        std::thread camera = sendCountingCopies(copies, returned);
        for (int i = 0; i < 500 && hook.seen == 0; ++i)
            QTest::qWait(10);
        QCOMPARE(hook.seen, 1);
        QVERIFY(!returned); // the camera thread waits for the window thread
        w.reset();
        for (int i = 0; i < 500 && !returned; ++i)
            QThread::msleep(10);
        QVERIFY(returned); // let go by the window's end, with no event handled
        camera.join();
        QCoreApplication::processEvents();
        QCOMPARE(copies.load(), 0);
    }

    void captureFreezesTheShownPicture() {
        auto w = openWindow();
        clickOn(w->btnCattura); // before the camera ever ran
        QCOMPARE(w->imgTarget->image(), placeholder(mediaart::kWebcam));

        clickOn(w->btnAccendi);
        const QImage first = frameOf(QSize(1600, 1200), Qt::red);
        QVERIFY(sendFrame(first));
        clickOn(w->btnCattura);
        QCOMPARE(w->imgTarget->image(), first);
        QCOMPARE(w->imgTarget->image().size(), QSize(1600, 1200));

        const QImage second = frameOf(QSize(640, 480), Qt::magenta);
        QVERIFY(sendFrame(second));
        QCOMPARE(w->imgTarget->image(), first); // the capture is a copy, not the live picture
        clickOn(w->btnSpegni);
        clickOn(w->btnCattura);
        QCOMPARE(w->imgTarget->image(), second);
    }

    void theEditorGetsWhatTheCapturedPhotoShows_data() {
        QTest::addColumn<bool>("capture");
        QTest::addColumn<bool>("import");
        QTest::newRow("capture and import") << true << true;
        QTest::newRow("import before any capture") << false << true;
        QTest::newRow("capture and cancel") << true << false;
    }
    void theEditorGetsWhatTheCapturedPhotoShows() {
        QFETCH(bool, capture);
        QFETCH(bool, import);
        TempProgramFolder folder;
        createWindowSet();
        TfrmBolletta *editor = windowSet().frmBolletta;
        const QImage before = editor->imgFoto->image();
        const QImage frame = frameOf(QSize(1280, 720), QColor(0x30, 0x60, 0x90));
        SeamDoubles seams;
        bool stoppedOnExit = false;
        int result = -1;
        seams.onModal = [&](QDialog *d) {
            auto *w = qobject_cast<TfrmWebCam *>(d);
            if (!w)
                return int(QDialog::Rejected);
            m_camera = dynamic_cast<FakeCamera *>(w->camCamera);
            clickOn(w->btnAccendi);
            if (!sendFrame(frame))
                return int(QDialog::Rejected);
            if (capture)
                clickOn(w->btnCattura);
            clickOn(import ? w->btnImportaFoto : w->btnClose);
            stoppedOnExit = !m_camera->isActive();
            result = w->result();
            return result;
        };
        clickOn(editor->btnAcquisisciFoto);
        QCOMPARE(seams.modalClasses, QStringList{QStringLiteral("TfrmWebCam")});
        QVERIFY(stoppedOnExit);
        QCOMPARE(result, int(import ? QDialog::Accepted : QDialog::Rejected));
        if (!import)
            QCOMPARE(editor->imgFoto->image(), before);
        else if (capture)
            QCOMPARE(editor->imgFoto->image(), frame); // at the camera's own resolution
        else
            QCOMPARE(editor->imgFoto->image(), placeholder(mediaart::kFotocamera));
        QVERIFY(seams.messages.isEmpty());
        destroyWindowSet();
    }

    void saveWritesTheCapturedFrame_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("format");
        QTest::newRow("proposed name") << "Foto.jpg"
                                       << "Foto.jpg"
                                       << "JPEG";
        QTest::newRow("no extension") << "scontrino"
                                      << "scontrino.jpg"
                                      << "JPEG";
        QTest::newRow("bitmap") << "scontrino.bmp"
                                << "scontrino.bmp"
                                << "BMP3";
    }
    void saveWritesTheCapturedFrame() {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        QFETCH(QString, format);
        const QString identify = QStandardPaths::findExecutable(QStringLiteral("identify"));
        QVERIFY2(!identify.isEmpty(), "ImageMagick 'identify' is needed: run scripts/deps");
        QTemporaryDir dir;
        SeamDoubles seams;
        auto w = openWindow();
        clickOn(w->btnAccendi);
        QVERIFY(sendFrame(frameOf(QSize(640, 480), Qt::darkGreen)));
        clickOn(w->btnCattura);

        seams.fileDialogAnswers << dir.filePath(chosen);
        clickOn(w->btnSalvaFotogramma);
        QCOMPARE(seams.fileDialogRequests.size(), 1);
        const seams::FileDialogRequest &r = seams.fileDialogRequests.first();
        QVERIFY(r.save);
        QCOMPARE(r.title, QStringLiteral(
                              "Selezionare la cartella in cui si desidera salvare il file Jpeg."));
        QCOMPARE(r.fileName, QStringLiteral("Foto.jpg"));
        QCOMPARE(r.filter, QStringLiteral("File Jpeg (*.jpg)"));
        QCOMPARE(r.defaultSuffix, QStringLiteral("jpg"));
        QVERIFY(seams.messages.isEmpty());

        QProcess p;
        p.start(identify,
                {QStringLiteral("-format"), QStringLiteral("%m %w %h"), dir.filePath(written)});
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(QString::fromLatin1(p.readAllStandardOutput()),
                 format + QStringLiteral(" 640 480"));
        QCOMPARE(w->imgTarget->image().size(), QSize(640, 480));
    }

    void saveFailureKeepsTheFrameAndWarns_data() {
        QTest::addColumn<QString>("chosen");
        QTest::newRow("missing folder") << "manca/Foto.jpg";
        QTest::newRow("no image format") << "Foto.txt";
        QTest::newRow("folder is a file") << "file/Foto.jpg";
    }
    void saveFailureKeepsTheFrameAndWarns() {
        QFETCH(QString, chosen);
        QTemporaryDir dir;
        {
            QFile blocker(dir.filePath(QStringLiteral("file")));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        SeamDoubles seams;
        auto w = openWindow();
        clickOn(w->btnAccendi);
        const QImage frame = frameOf(QSize(640, 480), Qt::darkRed);
        QVERIFY(sendFrame(frame));
        clickOn(w->btnCattura);

        seams.fileDialogAnswers << dir.filePath(chosen);
        clickOn(w->btnSalvaFotogramma);
        QCOMPARE(w->imgTarget->image(), frame);
        QCOMPARE(seams.messages.size(), 1);
        QCOMPARE(seams.lastKind(), seams::MessageKind::Warning);
        QCOMPARE(
            seams.lastMessage(),
            QStringLiteral("Attenzione: non è stato possibile salvare la foto su disco.\n\r\n\r"
                           "Controllare che la cartella scelta sia scrivibile e che il nome "
                           "del file termini con \".jpg\". La foto catturata è rimasta "
                           "nella finestra."));
        QVERIFY(!QFileInfo::exists(dir.filePath(chosen)));
    }

    void cancellingTheSaveDialogDoesNothing() {
        QTemporaryDir dir;
        SeamDoubles seams;
        auto w = openWindow();
        const QImage before = w->imgTarget->image();
        seams.fileDialogAnswers << QString();
        clickOn(w->btnSalvaFotogramma);
        QCOMPARE(seams.fileDialogRequests.size(), 1);
        QVERIFY(seams.messages.isEmpty());
        QCOMPARE(w->imgTarget->image(), before);
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    void escapeStopsTheCamera() {
        auto w = openWindow();
        clickOn(w->btnAccendi);
        QTest::keyClick(w.get(), Qt::Key_Escape);
        QVERIFY(!m_camera->isActive());
        QCOMPARE(w->result(), int(QDialog::Rejected));
    }

    void theSystemCameraWithoutADeviceDoesNothing() {
        CameraSource::setFactory({});
        if (!QMediaDevices::videoInputs().isEmpty())
            QSKIP("a camera is attached to this machine; this case needs one without");
        auto w = std::make_unique<TfrmWebCam>();
        w->show();
        int frames = 0;
        connect(w->camCamera, &CameraSource::frameReady, this, [&frames] { ++frames; });
        SeamDoubles seams;
        clickOn(w->btnAccendi);
        QVERIFY(!w->camCamera->isActive());
        QTest::qWait(100);
        clickOn(w->btnCattura);
        clickOn(w->btnSpegni);
        QCOMPARE(frames, 0);
        QCOMPARE(w->imgTarget->image(), placeholder(mediaart::kWebcam));
        QVERIFY(seams.messages.isEmpty());
        clickOn(w->btnClose);
        QCOMPARE(w->result(), int(QDialog::Rejected));
    }
};

QTEST_MAIN(TestWebCam)
#include "tst_webcam.moc"
