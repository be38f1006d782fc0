/*
 * Lays out the picture above a play button and a slider and keeps them in step with the current
 * player. setPlayer swaps the player and its connections, then refresh copies play state and
 * duration to the controls. Picture stores no image: it reads the player's last frame at each
 * paint. Clicks and drags go to the player, and signals bring the result back.
 */
#include "app/player/screens/player_view.h"

#include "app/player/preview_player.h"

#include <QHBoxLayout>
#include <QMediaPlayer>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The area the frames are drawn in, letterboxed.
class Picture : public QWidget {
 public:
  explicit Picture(PlayerView* view) : QWidget(view), view_(view) { setMinimumSize(160, 90); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The black stays visible as bars around the frame, or over the whole area while there is no
    // frame.
    p.fillRect(rect(), Qt::black);
    if (!view_->player()) return;
    const QImage& frame = view_->player()->frame();
    if (frame.isNull()) return;
    // This also scales up: a 320x180 frame in a 400x300 widget becomes 400x225, with 37 pixels of
    // black above it.
    const QSize fit = frame.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, frame);
  }

 private:
  PlayerView* view_;
};

}  // namespace

PlayerView::PlayerView(std::shared_ptr<PreviewPlayer> player, QWidget* parent)
    : QWidget(parent), picture_(new Picture(this)), play_(new QPushButton(this)), position_(new QSlider(Qt::Horizontal, this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(picture_, 1);
  auto* controls = new QHBoxLayout;
  controls->addWidget(play_);
  controls->addWidget(position_, 1);
  column->addLayout(controls);
  play_->setFlat(true);
  play_->setAccessibleName(QStringLiteral("Lecture"));
  connect(play_, &QPushButton::clicked, this, [this] {
    if (!player_) return;
    if (player_->playing())
      player_->pause();
    else
      player_->play();
  });
  // sliderMoved fires when the user drags, not on setValue, so position updates do not turn into
  // seeks.
  connect(position_, &QSlider::sliderMoved, this, [this](int ms) {
    if (player_) player_->media().setPosition(ms);
  });
  setPlayer(std::move(player));
}

void PlayerView::setPlayer(std::shared_ptr<PreviewPlayer> player) {
  // The links test lets the constructor's call through when it has no player: both pointers are
  // null then, yet refresh must run once to set up the controls.
  if (player == player_ && !links_.isEmpty()) return;
  // Another holder may keep the old player alive, and with its links left it would go on updating
  // this view.
  for (const auto& link : links_) disconnect(link);
  links_.clear();
  player_ = std::move(player);
  if (player_) {
    QMediaPlayer& media = player_->media();
    links_.append(connect(player_.get(), &PreviewPlayer::frameChanged, picture_, qOverload<>(&QWidget::update)));
    links_.append(connect(&media, &QMediaPlayer::playbackStateChanged, this, &PlayerView::refresh));
    links_.append(connect(&media, &QMediaPlayer::durationChanged, this, &PlayerView::refresh));
    links_.append(connect(&media, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
      // While the user holds the slider, playback must not pull it away.
      if (!position_->isSliderDown()) position_->setValue(int(ms));
    }));
  }
  refresh();
  picture_->update();
}

void PlayerView::refresh() {
  const bool playing = player_ && player_->playing();
  play_->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
  play_->setToolTip(playing ? QStringLiteral("Pause") : QStringLiteral("Lecture"));
  play_->setEnabled(player_ != nullptr);
  position_->setEnabled(player_ != nullptr);
  position_->setRange(0, player_ ? int(player_->media().duration()) : 0);
}
