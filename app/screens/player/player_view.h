#pragma once

#include <QWidget>

#include <memory>

class PreviewPlayer;
class QLabel;
class QPushButton;
class QSlider;

// A player on screen: the frames it shows, and inline controls (play or pause, position). Holds its player, so a
// player lives as long as a view shows it. A clip that cannot be played shows why in the picture's place; one
// played without sound says so under the controls.
class PlayerView : public QWidget {
  Q_OBJECT

 public:
  explicit PlayerView(std::shared_ptr<PreviewPlayer> player = nullptr, QWidget* parent = nullptr);

  // Changes the view's player only when it is another one.
  void setPlayer(std::shared_ptr<PreviewPlayer> player);
  const std::shared_ptr<PreviewPlayer>& player() const { return player_; }

  QPushButton* playButton() const { return play_; }
  QSlider* position() const { return position_; }
  QLabel* message() const { return message_; }
  QLabel* note() const { return note_; }

 private:
  void refresh();

  std::shared_ptr<PreviewPlayer> player_;
  QWidget* picture_;
  QLabel* message_;
  QPushButton* play_;
  QSlider* position_;
  QLabel* note_;
  QList<QMetaObject::Connection> links_;
};
