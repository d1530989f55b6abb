#pragma once
#include "base/Modules.h"

#include <QImage>

#include <functional>

// The seam between the program and the loadable module that drives the system's camera
// (cartuvia_camera.so, over Qt Multimedia). The program loads the module when a camera is first
// switched on: starting the program costs nothing of Qt Multimedia and its sound and network
// libraries. The module knows nothing of the windows; it hands each frame to the program.
namespace camera {

// Called on the camera's own thread for each new frame, with a way to copy it into an image.
using FrameHandOver = std::function<void(std::function<QImage()> copyFrame)>;

class Device {
public:
    virtual ~Device() = default;
    // Start and stop capturing; with no camera present both do nothing.
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// Raised whenever Device or the entry changes: a module built for another version serves nothing.
constexpr int kCameraApi = 1;
inline constexpr modules::Module kCameraModule{"cartuvia_camera.so", "cartuvia_camera_open",
                                               "della webcam"};
// A new device owned by the caller, or null for another interface version.
using CameraEntry = Device *(*)(int api, FrameHandOver handOver);

} // namespace camera
