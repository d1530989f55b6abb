// The module that drives the system's default camera through Qt Multimedia, loaded by the
// program when a camera is first switched on (media/CameraModule.h).
#include "media/CameraModule.h"

#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

#include <memory>

namespace camera {

namespace {

class SystemCamera : public Device {
public:
    explicit SystemCamera(FrameHandOver handOver) : m_handOver(std::move(handOver)) {}
    ~SystemCamera() override {
        stop();
        if (m_session) {
            m_session->setVideoSink(nullptr);
            m_session->setCamera(nullptr);
        }
        delete m_camera; // before the sink, so no frame is reported into freed memory
    }

    void start() override {
        if (!m_camera) {
            const QCameraDevice device = QMediaDevices::defaultVideoInput();
            if (device.isNull())
                return;
            m_sink = std::make_unique<QVideoSink>();
            m_session = std::make_unique<QMediaCaptureSession>();
            m_camera = new QCamera(device);
            m_session->setCamera(m_camera);
            m_session->setVideoSink(m_sink.get());
            // The sink reports on the camera's thread: copy nothing there, hand the frame over.
            QObject::connect(
                m_sink.get(), &QVideoSink::videoFrameChanged, m_sink.get(),
                [handOver = m_handOver](const QVideoFrame &frame) {
                    handOver([frame] { return frame.toImage(); });
                },
                Qt::DirectConnection);
        }
        m_camera->start();
    }

    void stop() override {
        if (m_camera)
            m_camera->stop();
    }

    bool isActive() const override { return m_camera && m_camera->isActive(); }

private:
    const FrameHandOver m_handOver;
    std::unique_ptr<QVideoSink> m_sink;
    std::unique_ptr<QMediaCaptureSession> m_session;
    QCamera *m_camera = nullptr;
};

} // namespace

} // namespace camera

extern "C" Q_DECL_EXPORT camera::Device *cartuvia_camera_open(int api,
                                                              camera::FrameHandOver handOver) {
    return api == camera::kCameraApi ? new camera::SystemCamera(std::move(handOver)) : nullptr;
}
