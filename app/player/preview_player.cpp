#include "app/player/preview_player.h"

#include "app/player/player_model.h"
#include "platform/async.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

PreviewPlayer::PreviewPlayer(const QString& mediaPath, const QString& lutPath, QObject* parent)
    : QObject(parent),
      mediaPath_(mediaPath),
      lutPath_(lutPath),
      player_(new QMediaPlayer(this)),
      audio_(new QAudioOutput(this)),
      sink_(new QVideoSink(this)) {
  player_->setAudioOutput(audio_);
  player_->setVideoSink(sink_);
  connect(sink_, &QVideoSink::videoFrameChanged, this, &PreviewPlayer::arrived);
  player_->setSource(QUrl::fromLocalFile(mediaPath));
}

PreviewPlayer::~PreviewPlayer() {
  player_->stop();
}

void PreviewPlayer::play() { player_->play(); }
void PreviewPlayer::pause() { player_->pause(); }
bool PreviewPlayer::playing() const { return player_->playbackState() == QMediaPlayer::PlayingState; }

void PreviewPlayer::arrived(const QVideoFrame& frame) {
  if (!frame.isValid()) return;
  if (busy_) {
    next_ = std::make_unique<QVideoFrame>(frame);
    return;
  }
  work(frame);
}

void PreviewPlayer::work(const QVideoFrame& frame) {
  busy_ = true;
  Async::run(
      this,
      [frame, lut = lutPath_, box = previewSize_]() mutable {
        QImage image = frame.toImage();
        if (image.isNull()) return image;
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
