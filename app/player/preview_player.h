#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

class MediaSupport;
class QAudioOutput;
class QMediaPlayer;
class QVideoFrame;
class QVideoSink;

// One clip's player: the platform's media player with its sound, and a video output that shows every frame the
// player delivers at preview size, through the preview colour table when one was set at creation. Frames are
// converted and filtered on the worker pool; while one is being worked on, only the newest that arrives waits.
// The media player is made only once this computer is known to play (MediaSupport); until then a play asked is
// kept. Where nothing can be played the player says why instead of playing, and without a sound output it plays
// without sound. Main thread.
class PreviewPlayer : public QObject {
  Q_OBJECT

 public:
  // `lutPath` empty: frames are shown as they are. A table that cannot be read shows them as they are too.
  // `support` outlives the player.
  PreviewPlayer(MediaSupport& support, QString mediaPath, QString lutPath, QObject* parent = nullptr);
  ~PreviewPlayer() override;

  // The platform's player; none before the computer is known to play, and none where it cannot.
  QMediaPlayer* media() const { return player_; }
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
  // Milliseconds; 0 while there is no media player.
  qint64 position() const;
  qint64 duration() const;
  void setPosition(qint64 ms);

  // Why this clip cannot be played (empty while it can, or while that is not known yet).
  const QString& problem() const { return problem_; }
  // Plays without sound: the computer has no sound output.
  bool silent() const { return silent_; }

 signals:
  void frameChanged();
  // Playing or paused, the duration, a problem or the sound changed.
  void stateChanged();
  void positionChanged(qint64 ms);

 private:
  void makePlayer();
  void arrived(const QVideoFrame& frame);
  void work(const QVideoFrame& frame);

  MediaSupport& support_;
  QString mediaPath_;
  QString lutPath_;
  QMediaPlayer* player_ = nullptr;
  QAudioOutput* audio_ = nullptr;
  QVideoSink* sink_ = nullptr;
  bool wantsPlay_ = false;  // asked before the media player was made
  bool silent_ = false;
  QString problem_;
  QImage frame_;
  QSize previewSize_{1280, 720};
  bool busy_ = false;
  std::unique_ptr<QVideoFrame> next_;
};
