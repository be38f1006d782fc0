#pragma once

#include "app/screens/library/clip_parts.h"

#include "core/database/file_row.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class LibraryBrowserModel;
class PlayerView;
class PreviewPlayer;
class QPropertyAnimation;
class QLabel;
class QToolButton;
class SharpPhoto;

// The full-size viewer laid over the whole library screen: the result at the screen's lightbox position, large,
// with its name and where it is; the arrows step through the results, Escape, Space, the backdrop and the cross
// close it. A video plays in the shared player; anything else, or a file that cannot be reached, shows the photo
// decoded at a bounded size or the library's own thumbnail. Closing fades it out; it draws nothing once closed.
class Lightbox : public QWidget {
  Q_OBJECT

 public:
  Lightbox(ClipParts clips, LibraryBrowserModel& browser, QWidget* over);
  ~Lightbox() override;

  void move(int delta);
  using QWidget::move;
  void close();

  QLabel* nameLabel() const { return name_; }
  QLabel* captionLabel() const { return caption_; }
  QToolButton* previousButton() const { return previous_; }
  QToolButton* nextButton() const { return next_; }
  QToolButton* closeButton() const { return close_; }
  SharpPhoto* photo() const { return photo_; }
  PlayerView* playerView() const { return playerView_; }
  const std::shared_ptr<PreviewPlayer>& player() const { return player_; }
  static constexpr int fadeMs = 150;
  static constexpr qint64 seekMs = 5000;  // what an arrow moves a playing video by

  // The frame of the media, inside the margins.
  QRect mediaRect() const { return media_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void showRow(const FileRow& row);
  void layoutMedia();
  void dropPlayer(bool pause);
  // Closing fades it out, with an ease-out, then hides it.
  void fadeOut();
  void endFade();

  ClipParts clips_;
  LibraryBrowserModel& browser_;
  QLabel* name_;
  QLabel* caption_;
  QToolButton* previous_;
  QToolButton* next_;
  QToolButton* close_;
  SharpPhoto* photo_;
  PlayerView* playerView_;
  std::shared_ptr<PreviewPlayer> player_;
  std::optional<FileRow> row_;
  bool video_ = false;  // the shown file plays
  int ticket_ = 0;
  QRect media_;
  QPointer<QPropertyAnimation> fade_;
  QPointer<QWidget> cameFrom_;  // focused when the lightbox opened
};
