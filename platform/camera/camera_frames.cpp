/*
 * Turns the default camera's video into QImage pictures, and provides a hand-fed source with the
 * same signals. In both, a running flag set by start() and cleared by stop() decides whether a
 * picture is passed on.
 */
#include "platform/camera/camera_frames.h"

#include <QCamera>
#include <QCameraDevice>
#include <QFileInfo>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

class SystemFrames : public FrameSource {
 public:
  using FrameSource::FrameSource;

  void start() override {
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull()) {
      emit failed(Problem::noCamera);
      return;
    }
    // A device node that exists but cannot be opened: the account lacks the right to the camera.
    const QString node = QString::fromUtf8(device.id());
    // Only an id that is a device path can be checked here; with any other, opening problems show
    // up through errorOccurred as noCamera.
    if (node.startsWith(QLatin1String("/dev/")) && QFileInfo::exists(node) && !QFileInfo(node).isReadable()) {
      emit failed(Problem::denied);
      return;
    }
    camera_ = std::make_unique<QCamera>(device);
    sink_ = std::make_unique<QVideoSink>();
    session_.setCamera(camera_.get());
    session_.setVideoSink(sink_.get());
    connect(camera_.get(), &QCamera::errorOccurred, this, [this](QCamera::Error error) {
      // The flag is never reset, so camera errors emit failed at most once per object.
      if (error == QCamera::NoError || failedOnce_) return;
      failedOnce_ = true;
      emit failed(Problem::noCamera);
    });
    connect(sink_.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& f) {
      if (!running_) return;
      const QImage picture = f.toImage();
      if (!picture.isNull()) emit frame(picture);
    });
    // Set before the camera starts, so that a frame arriving during start() is not dropped.
    running_ = true;
    camera_->start();
  }

  void stop() override {
    running_ = false;
    // Null when start() was never called or failed early.
    if (camera_) camera_->stop();
  }

 private:
  QMediaCaptureSession session_;
  std::unique_ptr<QCamera> camera_;
  std::unique_ptr<QVideoSink> sink_;
  bool running_ = false;
  bool failedOnce_ = false;
};

}  // namespace

std::unique_ptr<FrameSource> FrameSource::system() { return std::make_unique<SystemFrames>(); }

void FakeFrameSource::start() {
  // Counted before the problem check, so failed starts count too.
  ++starts_;
  if (problem_) {
    emit failed(*problem_);
    return;
  }
  running_ = true;
}

void FakeFrameSource::push(const QImage& picture) {
  if (running_) emit frame(picture);
}
