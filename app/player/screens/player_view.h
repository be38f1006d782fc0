#pragma once

#include <QWidget>

#include <memory>

class PreviewPlayer;
class QPushButton;
class QSlider;

// A player on screen: the frames it shows, and inline controls (play or pause, position). Holds its player, so a
// player lives as long as a view shows it.
class PlayerView : public QWidget {
  Q_OBJECT

 public:
  explicit PlayerView(std::shared_ptr<PreviewPlayer> player = nullptr, QWidget* parent = nullptr);

  // Changes the view's player only when it is another one.
  void setPlayer(std::shared_ptr<PreviewPlayer> player);
  const std::shared_ptr<PreviewPlayer>& player() const { return player_; }

  QPushButton* playButton() const { return play_; }
  QSlider* position() const { return position_; }

 private:
  void refresh();

  std::shared_ptr<PreviewPlayer> player_;
  QWidget* picture_;
  QPushButton* play_;
  QSlider* position_;
  QList<QMetaObject::Connection> links_;
};
