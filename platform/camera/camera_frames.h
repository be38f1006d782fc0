#pragma once

#include <QImage>
#include <QObject>

#include <memory>

// Pictures from a camera, one by one on the main thread; start() either starts delivering them or says why it
// cannot. The real one reads the system's default camera through Qt Multimedia; a fake one is fed by tests.
class FrameSource : public QObject {
  Q_OBJECT
 public:
  enum class Problem { denied, noCamera };

  using QObject::QObject;
  // Starts the capture; the camera's own start runs in Qt Multimedia's back end, not here. Once.
  virtual void start() = 0;
  // Stops the capture; any number of times.
  virtual void stop() = 0;

  // The system's default camera; a source that fails with noCamera when there is none.
  static std::unique_ptr<FrameSource> system();

 signals:
  void frame(const QImage& picture);
  void failed(FrameSource::Problem problem);
};

// A camera of the test's making: it delivers what it is given while it runs.
class FakeFrameSource : public FrameSource {
  Q_OBJECT
 public:
  using FrameSource::FrameSource;
  void start() override;
  void stop() override { running_ = false; }

  // start() fails with this instead of running.
  void setProblem(std::optional<Problem> problem) { problem_ = problem; }
  // One picture, delivered only while running.
  void push(const QImage& picture);
  bool running() const { return running_; }
  int starts() const { return starts_; }

 private:
  std::optional<Problem> problem_;
  bool running_ = false;
  int starts_ = 0;
};
