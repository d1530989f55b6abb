#pragma once
#include <QImage>
#include <QObject>
#include <functional>
#include <memory>

class FrameGate;

// The camera behind the webcam window. Frames are produced on the camera's own thread; each one
// is handed to the thread that owns the source (the user-interface thread) by a blocking call:
// the capture thread waits until frameReady() has been delivered there, so the receiving window
// only ever touches its pictures on its own thread. No frame is delivered while inactive.
class CameraSource : public QObject {
    Q_OBJECT
public:
    explicit CameraSource(QObject *parent = nullptr);
    ~CameraSource() override;

    // Start and stop capturing. With no camera present both do nothing and report nothing.
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

    // A new source: the system's default camera, or what the installed factory makes.
    using Factory = std::function<CameraSource *(QObject *parent)>;
    static CameraSource *create(QObject *parent);
    static void setFactory(Factory factory); // empty restores the system camera

signals:
    // Always emitted on the source's own thread, with a frame at the camera's resolution.
    void frameReady(const QImage &frame);

protected:
    // Called from any thread with a way to copy the current frame into an image. The copy and
    // frameReady() run on the source's thread; the caller waits until both are done, or until
    // the source stops accepting frames.
    void handOver(std::function<QImage()> copyFrame) { frameHandOver()(std::move(copyFrame)); }
    // The same as a callable that holds no reference to the source's memory, for camera threads
    // that may still report while the source is being destroyed.
    using HandOver = std::function<void(std::function<QImage()> copyFrame)>;
    HandOver frameHandOver();
    // Implementations open the gate when they start and close it when they stop: closing
    // releases any capture thread waiting in handOver() at once, so stop() can never deadlock
    // against a frame in flight.
    void openGate();
    void closeGate();

private:
    std::shared_ptr<FrameGate> m_gate;
};
