#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

class QAudioOutput;
class QMediaPlayer;
class QVideoFrame;
class QVideoSink;

// One clip's player: the platform's media player with its sound, and a video output that shows every frame the
// player delivers at preview size, through the preview colour table when one was set at creation. Frames are
// converted and filtered on the worker pool; while one is being worked on, only the newest that arrives waits.
// Main thread.
class PreviewPlayer : public QObject {
  Q_OBJECT

 public:
  // `lutPath` empty: frames are shown as they are. A table that cannot be read shows them as they are too.
  PreviewPlayer(const QString& mediaPath, const QString& lutPath, QObject* parent = nullptr);
  ~PreviewPlayer() override;

  QMediaPlayer& media() { return *player_; }
  const QString& mediaPath() const { return mediaPath_; }
  // Whether frames go through a colour table (the path set at creation is not empty).
  bool filtered() const { return !lutPath_.isEmpty(); }

  // The last frame shown; null before the first.
  const QImage& frame() const { return frame_; }
  // Frames are scaled down to fit this box (never up).
  void setPreviewSize(const QSize& size) { previewSize_ = size; }

  void play();
  void pause();
  bool playing() const;

 signals:
  void frameChanged();

 private:
  void arrived(const QVideoFrame& frame);
  void work(const QVideoFrame& frame);

  QString mediaPath_;
  QString lutPath_;
  QMediaPlayer* player_;
  QAudioOutput* audio_;
  QVideoSink* sink_;
  QImage frame_;
  QSize previewSize_{1280, 720};
  bool busy_ = false;
  std::unique_ptr<QVideoFrame> next_;
};
