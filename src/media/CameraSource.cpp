#include "media/CameraSource.h"

#include "media/CameraModule.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <cstdio>
#include <memory>

// Shared by the source and every frame in flight, so a capture thread never waits on memory
// that the source's destruction has freed.
class FrameGate {
public:
    void open() {
        QMutexLocker lock(&m_mutex);
        m_open = true;
        ++m_generation;
    }
    void close() {
        QMutexLocker lock(&m_mutex);
        m_open = false;
        ++m_generation;
        m_changed.wakeAll();
    }

    explicit FrameGate(QThread *home) : m_home(home) {}

    // Runs deliver on the home thread and waits until it has run or the gate has closed.
    void handOver(const std::shared_ptr<FrameGate> &self, QObject *receiver,
                  std::function<void()> deliver) {
        QMutexLocker lock(&m_mutex);
        if (!m_open)
            return;
        const quint64 generation = m_generation;
        if (QThread::currentThread() == m_home) {
            lock.unlock();
            deliver();
            return;
        }
        auto done = std::make_shared<bool>(false);
        // Posted while the gate is held: once close() has returned no new call can name the
        // receiver, and Qt drops the calls still queued for a receiver that is destroyed.
        QMetaObject::invokeMethod(
            receiver,
            [self, generation, done, deliver = std::move(deliver)] {
                if (self->accepts(generation))
                    deliver();
                QMutexLocker doneLock(&self->m_mutex);
                *done = true;
                self->m_changed.wakeAll();
            },
            Qt::QueuedConnection);
        while (!*done && m_generation == generation)
            m_changed.wait(&m_mutex);
    }

private:
    bool accepts(quint64 generation) {
        QMutexLocker lock(&m_mutex);
        return m_open && m_generation == generation;
    }

    QThread *const m_home;
    QMutex m_mutex;
    QWaitCondition m_changed;
    bool m_open = false;
    quint64 m_generation = 0;
};

namespace {

// The system's default camera, driven by the camera module (media/CameraModule.h). Nothing of Qt
// Multimedia is loaded until the camera is first switched on: most windows that hold one never
// do. Without the module the source behaves as when no camera is present.
class SystemCameraSource : public CameraSource {
public:
    explicit SystemCameraSource(QObject *parent) : CameraSource(parent) {}
    ~SystemCameraSource() override {
        stop();
        m_device.reset(); // the camera goes before the gate, so no frame reports into freed memory
    }

    void start() override {
        if (!m_device) {
            QString error;
            const auto open =
                modules::entry<camera::CameraEntry>(camera::kCameraModule, &error);
            if (open) {
                m_device.reset(open(camera::kCameraApi, frameHandOver()));
                if (!m_device)
                    error = modules::otherVersion(camera::kCameraModule);
            }
            if (!m_device) {
                std::fprintf(stderr, "cartuvia: webcam non disponibile: %s\n", qPrintable(error));
                return;
            }
        }
        openGate();
        m_device->start();
    }

    void stop() override {
        closeGate();
        if (m_device)
            m_device->stop();
    }

    bool isActive() const override { return m_device && m_device->isActive(); }

private:
    std::unique_ptr<camera::Device> m_device;
};

CameraSource::Factory &factory() {
    static CameraSource::Factory f;
    return f;
}

} // namespace

CameraSource::CameraSource(QObject *parent)
    : QObject(parent), m_gate(std::make_shared<FrameGate>(thread())) {}

CameraSource::~CameraSource() {
    m_gate->close();
}

CameraSource *CameraSource::create(QObject *parent) {
    if (factory())
        return factory()(parent);
    return new SystemCameraSource(parent);
}

void CameraSource::setFactory(Factory f) {
    factory() = std::move(f);
}

void CameraSource::openGate() {
    m_gate->open();
}
void CameraSource::closeGate() {
    m_gate->close();
}

CameraSource::HandOver CameraSource::frameHandOver() {
    return [gate = m_gate, receiver = this](std::function<QImage()> copyFrame) {
        // Runs on the source's thread only, so the source is alive there.
        gate->handOver(gate, receiver, [receiver, copyFrame = std::move(copyFrame)] {
            const QImage image = copyFrame();
            if (!image.isNull())
                emit receiver->frameReady(image);
        });
    };
}
