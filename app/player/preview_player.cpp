/*
 * Builds one clip's media player, turns the frames it delivers into preview images and reports
 * changes by signals. The constructor makes the media player at once when support is ready,
 * otherwise when support calls back; play and pause before that only change wantsPlay_. Frames go
 * from the sink to arrived, then to work, which converts one at a time on the worker pool and
 * hands the image back to frame_. Once problem_ is set it is not cleared, and it blocks play.
 */
#include "app/player/preview_player.h"

#include "app/player/media_support.h"
#include "app/player/player_model.h"
#include "platform/async.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <utility>

PreviewPlayer::PreviewPlayer(MediaSupport& support, QString mediaPath, QString lutPath, QObject* parent)
    : QObject(parent), support_(support), mediaPath_(std::move(mediaPath)), lutPath_(std::move(lutPath)) {
  // When support is ready, stateChanged fires inside the constructor, before anyone can connect,
  // so the creator has to read the state itself.
  if (support_.state() == MediaSupport::State::ready)
    makePlayer();
  else
    support_.whenKnown(this, [this] { makePlayer(); });
}

PreviewPlayer::~PreviewPlayer() {
  // The sink and the sound output are child objects, deleted after this body, so playback stops
  // while they still exist.
  if (player_) player_->stop();
}

void PreviewPlayer::makePlayer() {
  if (player_ || !problem_.isEmpty()) return;
  if (support_.state() != MediaSupport::State::ready) {
    problem_ = support_.problem();
    emit stateChanged();
    return;
  }
  player_ = new QMediaPlayer(this);
  sink_ = new QVideoSink(this);
  // Without a sound output the backend would write the sound to nothing and crash: the clip plays silent.
  if (!QMediaDevices::audioOutputs().isEmpty() && !QMediaDevices::defaultAudioOutput().isNull()) {
    audio_ = new QAudioOutput(this);
    player_->setAudioOutput(audio_);
  } else {
    silent_ = true;
  }
  player_->setVideoSink(sink_);
  connect(sink_, &QVideoSink::videoFrameChanged, this, &PreviewPlayer::arrived);
  connect(player_, &QMediaPlayer::playbackStateChanged, this, &PreviewPlayer::stateChanged);
  connect(player_, &QMediaPlayer::durationChanged, this, &PreviewPlayer::stateChanged);
  connect(player_, &QMediaPlayer::positionChanged, this, &PreviewPlayer::positionChanged);
  connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
    if (error == QMediaPlayer::NoError || !problem_.isEmpty()) return;
    // Set before the stop, so slots run by it already see the problem and playing() false.
    problem_ = MediaSupport::undecodableText();
    player_->stop();
    emit stateChanged();
  });
  // The source comes after the connections, so no early error or frame is missed.
  player_->setSource(QUrl::fromLocalFile(mediaPath_));
  if (std::exchange(wantsPlay_, false)) player_->play();
  emit stateChanged();
}

void PreviewPlayer::play() {
  if (!problem_.isEmpty()) return;
  if (player_)
    player_->play();
  else
    wantsPlay_ = true;
}

void PreviewPlayer::pause() {
  wantsPlay_ = false;
  if (player_) player_->pause();
}

bool PreviewPlayer::playing() const {
  return player_ && problem_.isEmpty() && player_->playbackState() == QMediaPlayer::PlayingState;
}
qint64 PreviewPlayer::position() const { return player_ ? player_->position() : 0; }
qint64 PreviewPlayer::duration() const { return player_ ? player_->duration() : 0; }

void PreviewPlayer::setPosition(qint64 ms) {
  if (player_) player_->setPosition(ms);
}

void PreviewPlayer::arrived(const QVideoFrame& frame) {
  if (!frame.isValid()) return;
  // A newer frame replaces the waiting one: if frames 2, 3 and 4 arrive while 1 is worked on, only
  // 4 comes next.
  if (busy_) {
    next_ = std::make_unique<QVideoFrame>(frame);
    return;
  }
  work(frame);
}

void PreviewPlayer::work(const QVideoFrame& frame) {
  busy_ = true;
  // The job gets copies of the frame, the path and the box, so it reads no member from the worker
  // thread.
  Async::run(
      this,
      [frame, lut = lutPath_, box = previewSize_]() mutable {
        QImage image = frame.toImage();
        if (image.isNull()) return image;
        // With the default box 1920x1080 becomes 1280x720 and an upright 1080x1920 becomes
        // 405x720. Scaling first leaves the table fewer pixels to filter.
        if (image.width() > box.width() || image.height() > box.height())
          image = image.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (!lut.isEmpty())
          if (const auto table = PlayerModel::loadLUT(lut)) image = table->apply(image);
        return image;
      },
      [this](QImage image) {
        busy_ = false;
        if (!image.isNull()) {
          frame_ = std::move(image);
          emit frameChanged();
        }
        if (next_) {
          const QVideoFrame waiting = *next_;
          next_.reset();
          work(waiting);
        }
      });
}
