/*
 * Shows the frames of a PreviewPlayer and keeps the controls in step with it. The button and
 * slider only send orders to the player; its signals come back through the connections in links_
 * to repaint the picture, move the slider or run refresh(), which works out the rest from the
 * player's state. The player may be null: the picture is then black and the controls are disabled.
 */
#include "app/screens/player/player_view.h"

#include "app/player/media_support.h"
#include "app/player/preview_player.h"
#include "app/screens/shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// The area the frames are drawn in, letterboxed.
class Picture : public QWidget {
 public:
  // Keeps the view rather than the player and asks for the player at each paint, so a change of
  // player needs only an update().
  explicit Picture(PlayerView* view) : QWidget(view), view_(view) { setMinimumSize(160, 90); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!view_->player()) return;
    const QImage& frame = view_->player()->frame();
    if (frame.isNull()) return;
    // A 1920 × 1080 frame in a 400 × 300 area becomes 400 × 225, placed 37 pixels from the top;
    // the black fill shows around it.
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
    : QWidget(parent),
      picture_(new Picture(this)),
      message_(new QLabel(this)),
      play_(new QPushButton(this)),
      position_(new QSlider(Qt::Horizontal, this)),
      note_(new QLabel(this)) {
  position_->setAccessibleName(QStringLiteral("Position dans le clip"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(picture_, 1);
  // In the picture's place when the clip cannot be played.
  message_->setObjectName(QStringLiteral("playerMessage"));
  message_->setWordWrap(true);
  message_->setAlignment(Qt::AlignCenter);
  message_->setMargin(12);
  // The label's own size hint is ignored, so a long message cannot widen the window.
  message_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  message_->setAutoFillBackground(true);
  QPalette dark = message_->palette();
  dark.setColor(QPalette::Window, Qt::black);
  dark.setColor(QPalette::WindowText, Qt::white);
  message_->setPalette(dark);
  message_->hide();
  column->addWidget(message_, 1);
  auto* controls = new QHBoxLayout;
  controls->addWidget(play_);
  controls->addWidget(position_, 1);
  column->addLayout(controls);
  note_->setObjectName(QStringLiteral("playerNote"));
  note_->setWordWrap(true);
  note_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  note_->setFont(Theme::font(11));
  note_->hide();
  column->addWidget(note_);
  play_->setFlat(true);
  play_->setAccessibleName(QStringLiteral("Lecture"));
  // The icon is not changed here: it follows stateChanged, so it shows what the player really
  // does.
  connect(play_, &QPushButton::clicked, this, [this] {
    if (!player_) return;
    if (player_->playing())
      player_->pause();
    else
      player_->play();
  });
  // sliderMoved comes only from the user's drag, not from setValue(), so positions reported by the
  // player do not return to it as seeks.
  connect(position_, &QSlider::sliderMoved, this, [this](int ms) {
    if (player_) player_->setPosition(ms);
  });
  // Last, because it runs refresh(), which uses all the widgets above.
  setPlayer(std::move(player));
}

void PlayerView::setPlayer(std::shared_ptr<PreviewPlayer> player) {
  // In the constructor player_ is still null and links_ is empty, so even a null player goes on to
  // refresh() and the controls get their first state.
  if (player == player_ && !links_.isEmpty()) return;
  // Another holder may keep the old player alive, and its signals would otherwise still move this
  // view.
  for (const auto& link : links_) disconnect(link);
  links_.clear();
  player_ = std::move(player);
  if (player_) {
    links_.append(connect(player_.get(), &PreviewPlayer::frameChanged, picture_, qOverload<>(&QWidget::update)));
    links_.append(connect(player_.get(), &PreviewPlayer::stateChanged, this, &PlayerView::refresh));
    links_.append(connect(player_.get(), &PreviewPlayer::positionChanged, this, [this](qint64 ms) {
      // While the user holds the handle, playback must not pull it away.
      if (!position_->isSliderDown()) position_->setValue(int(ms));
    }));
  }
  refresh();
  picture_->update();
}

void PlayerView::refresh() {
  const bool playing = player_ && player_->playing();
  const QString problem = player_ ? player_->problem() : QString();
  const bool playable = player_ && problem.isEmpty();
  play_->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
  play_->setToolTip(playing ? QStringLiteral("Pause") : QStringLiteral("Lecture"));
  play_->setEnabled(playable);
  position_->setEnabled(playable);
  // The slider clamps its value to the range, so without a player it returns to 0.
  position_->setRange(0, player_ ? int(player_->duration()) : 0);
  // One of the two at a time, the one going hidden first: never both in the layout's room.
  message_->setText(problem);
  if (problem.isEmpty()) {
    message_->hide();
    picture_->show();
  } else {
    picture_->hide();
    message_->show();
  }
  // A clip that cannot be played shows its problem alone, without the note on sound.
  const bool silent = playable && player_->silent();
  note_->setText(silent ? MediaSupport::silentText() : QString());
  note_->setVisible(silent);
}
