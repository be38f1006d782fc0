/*
 * Shows one library result large over the whole screen and steps, plays and closes from the
 * keyboard or mouse. The position lives in the browser model, not here: move() and close() only
 * change that state, and the model's signals lead back to refresh(), which opens, updates or fades
 * out the widget to match. refresh() hands a new file to showRow(), which puts up the photo first
 * and swaps in the player once a background check has found the video on disk. A ticket number
 * ties each such check to the row that asked for it, and layoutMedia() must run again whenever the
 * choice between photo and video changes.
 */
#include "app/screens/library/lightbox.h"

#include "app/model/clip_views_model.h"
#include "app/player/player_model.h"
#include "app/library/clip_detail_texts.h"
#include "app/library/lightbox_logic.h"
#include "app/screens/library/sharp_photo.h"
#include "app/model/library_browser_model.h"
#include "app/player/preview_player.h"
#include "app/screens/player/player_view.h"
#include "app/screens/shell/accessible_names.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/tab_order.h"
#include "app/screens/shell/theme.h"
#include "common/shown_name.h"
#include "platform/async.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QToolButton>

namespace {

// Builds a round button: the 20 px radius is half of the fixed 40 px side. With no focus policy a
// click leaves the keyboard where it was, so the arrow keys go on reaching keyPressEvent().
QToolButton* circle(const QString& symbol, const QString& name, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setIcon(Icons::icon(symbol, Qt::white));
  b->setIconSize(QSize(16, 16));
  b->setFixedSize(40, 40);
  b->setFocusPolicy(Qt::NoFocus);
  b->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 20px; background: %1; }"
                                  "QToolButton:disabled { background: %2; }")
                       .arg(Theme::css(Theme::field(), 0.85), Theme::css(Theme::field(), 0.25)));
  return b;
}

// Wide enough for the side and close buttons, which sit 12 px from the edge and end at 12 + 40 =
// 52, clear of the media.
constexpr int margin = 60;
constexpr int captionHeight = 44;

}  // namespace

Lightbox::Lightbox(ClipParts clips, LibraryBrowserModel& browser, QWidget* over)
    : QWidget(over), clips_(std::move(clips)), browser_(browser) {
  setObjectName(QStringLiteral("lightbox"));
  setFocusPolicy(Qt::StrongFocus);
  // It takes the keyboard while open: a screen reader hears a viewer named after the file it shows.
  AccessibleNames::announceAsDialog(this);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  name_ = new QLabel(this);
  name_->setObjectName(QStringLiteral("lightboxName"));
  name_->setFont(Theme::font(14, QFont::DemiBold));
  name_->setAlignment(Qt::AlignCenter);
  caption_ = new QLabel(this);
  caption_->setObjectName(QStringLiteral("lightboxCaption"));
  caption_->setFont(Theme::font(12));
  caption_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(Theme::secondary())));
  caption_->setAlignment(Qt::AlignCenter);
  previous_ = circle(QStringLiteral("chevron.left"), QStringLiteral("lightboxPrevious"), this);
  next_ = circle(QStringLiteral("chevron.right"), QStringLiteral("lightboxNext"), this);
  close_ = circle(QStringLiteral("xmark"), QStringLiteral("lightboxClose"), this);
  photo_ = new SharpPhoto(clips_, 3000, this);
  photo_->setObjectName(QStringLiteral("lightboxPhoto"));
  photo_->setKeepsAspect(false);
  playerView_ = new PlayerView(nullptr, this);
  playerView_->setObjectName(QStringLiteral("lightboxPlayer"));
  playerView_->hide();
  connect(previous_, &QToolButton::clicked, this, [this] { move(-1); });
  connect(next_, &QToolButton::clicked, this, [this] { move(+1); });
  connect(close_, &QToolButton::clicked, this, &Lightbox::close);
  // Both signals are needed: the results can change under an unchanged position, which then points
  // at another file.
  connect(&browser_, &LibraryBrowserModel::stateChanged, this, &Lightbox::refresh);
  connect(&browser_, &LibraryBrowserModel::resultsChanged, this, &Lightbox::refresh);
  // The widget is in no layout of its parent, so it follows the parent's size by watching its
  // resize events.
  over->installEventFilter(this);
  setGeometry(over->rect());
  // Hidden explicitly so that showing the parent does not show it too; the refresh() after it
  // opens it if the state already holds a position.
  hide();
  refresh();
}

Lightbox::~Lightbox() {
  // The flag lives in a model outside this widget, so it must not stay set when the viewer is
  // destroyed while open.
  if (isVisible()) clips_.clipViews.setLightboxActive(false);
}

bool Lightbox::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

void Lightbox::refresh() {
  const LibraryState& s = browser_.state();
  const auto at = LightboxLogic::shown(s.lightbox, int(s.rows.size()));
  if (!at) {
    // A refresh that comes during the fade must not start a second one, hence the test on fade_.
    if (isVisible() && !fade_) {
      clips_.clipViews.setLightboxActive(false);
      fadeOut();
    }
    // Forgetting the row makes a later opening on the same file go through showRow() again, and
    // makes a late disk answer stop at its row_ test.
    row_.reset();
    return;
  }
  const FileRow& row = s.rows[*at];
  // The file and its disk named as the detail names them, on one line.
  name_->setText(ShownName::of(ClipDetailTexts::fileName(row.file)));
  caption_->setText(ShownName::of(LightboxLogic::caption(*at, s.rows)));
  setAccessibleName(name_->text());
  setAccessibleDescription(caption_->text());
  previous_->setEnabled(LightboxLogic::previousEnabled(*at));
  next_->setEnabled(LightboxLogic::nextEnabled(*at, int(s.rows.size())));
  // A refresh for the file already on view leaves the media alone, so unrelated state changes do
  // not restart a video.
  if (!row_ || !row_->sameFile(row)) showRow(row);
  if (fade_) {
    // Opened again while it fades: back at once.
    fade_->stop();
    // Stopping an animation before its end does not emit finished(), so the cleanup is done here
    // and the pending hide() never runs.
    endFade();
    clips_.clipViews.setLightboxActive(true);
  }
  if (!isVisible()) {
    // Taken before the lightbox takes the focus, and only on a real opening: a return during the
    // fade keeps the earlier widget.
    cameFrom_ = QApplication::focusWidget();
    setGeometry(parentWidget()->rect());
    show();
    raise();
    clips_.clipViews.setLightboxActive(true);
  }
  setFocus(Qt::OtherFocusReason);
}

void Lightbox::fadeOut() {
  auto* effect = new QGraphicsOpacityEffect;
  setGraphicsEffect(effect);
  // What lies under it takes the keys and clicks while it fades.
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  // The keyboard goes back where it opened the lightbox from (the tile of the grid), else to the screen.
  if (hasFocus() || isAncestorOf(QApplication::focusWidget())) {
    // The pointer is null if that widget was deleted meanwhile; a hidden one, or one inside the
    // lightbox, is no use either.
    if (cameFrom_ && cameFrom_ != this && !isAncestorOf(cameFrom_) && cameFrom_->isVisible())
      cameFrom_->setFocus(Qt::OtherFocusReason);
    else
      parentWidget()->setFocus(Qt::OtherFocusReason);
  }
  auto* fade = new QPropertyAnimation(effect, "opacity", this);
  fade->setDuration(fadeMs);
  fade->setEasingCurve(QEasingCurve::OutQuad);
  fade->setStartValue(1.0);
  fade->setEndValue(0.0);
  connect(fade, &QPropertyAnimation::finished, this, [this] {
    // Hiding comes before endFade(): with the effect removed first, the widget would be back at
    // full opacity while still visible.
    hide();
    endFade();
  });
  fade_ = fade;
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void Lightbox::endFade() {
  fade_ = nullptr;
  // The widget owns the effect, so this also deletes it.
  setGraphicsEffect(nullptr);  // drawn straight again: no effect over a playing video
  setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

// Puts the photo up at once, whatever the kind, and replaces it only when a video's file proves to
// be there. With no source path or no file, the photo stays.
void Lightbox::showRow(const FileRow& row) {
  row_ = row;
  const int ticket = ++ticket_;
  video_ = false;
  playerView_->hide();
  photo_->show();
  photo_->setRow(row);
  layoutMedia();
  if (row.file.kind != MediaKind::video) return;
  const std::optional<QString> source = ClipViews::sourcePath(clips_, row);
  if (!source) return;
  // Whether the file is there is a disk question: asked on the pool, the reduced preview showing meanwhile.
  Async::run(
      this, [path = *source] { return QFileInfo::exists(path); },
      [this, ticket, path = *source](bool exists) {
        // Drops answers that come too late. If the check for ticket 4 ends after a step has raised
        // the count to 5, it must not start the old video over the new row; close() raises the
        // count for the same reason.
        if (ticket != ticket_ || !exists || !row_) return;
        video_ = true;
        player_ = clips_.player.player(row_->file.id, path);
        // Starts by itself only near the beginning. A paused player handed over at 4000 ms stays
        // paused there, so the place reached is not lost.
        if (player_ && !player_->playing() && player_->position() < 100) player_->play();
        playerView_->setPlayer(player_);
        photo_->hide();
        playerView_->show();
        layoutMedia();
      });
}

// Gives up this viewer's share of the player. Without the pause it can go on playing for another
// holder.
void Lightbox::dropPlayer(bool pause) {
  if (player_ && pause) player_->pause();
  player_.reset();
  playerView_->setPlayer(nullptr);
}

void Lightbox::move(int delta) {
  const LibraryState& s = browser_.state();
  const auto target = LightboxLogic::step(s.lightbox, int(s.rows.size()), delta);
  if (!target) return;
  // Done before the position changes, while player_ still belongs to the file being left.
  dropPlayer(true);
  browser_.change([target](LibraryState& st) { st.lightbox = target; });
}

void Lightbox::close() {
  const LibraryState& s = browser_.state();
  // Asked before the position is reset, since the answer depends on it: the player is left
  // unpaused when keepsPlayer() says so for the file in the detail pane.
  dropPlayer(!LightboxLogic::keepsPlayer(s.lightbox, s.rows, clips_.clipViews.detailShownFileID()));
  ++ticket_;
  browser_.change([](LibraryState& st) { st.lightbox.reset(); });
}

bool Lightbox::focusNextPrevChild(bool next) {
  // It holds the keyboard while open: Tab walks the viewer and its own controls, never the screen laid under it.
  QList<QWidget*> stops{this};
  for (QWidget* w : TabOrder::reading(this))
    if (w->isVisible() && w->isEnabled()) stops << w;
  // The list starts with the lightbox itself, so it is never empty and the modulo is valid. With 4
  // stops, going back from index 0 gives (0 + 3) % 4 = 3, the last; a focus outside the list
  // counts as index 0.
  const qsizetype at = stops.indexOf(QApplication::focusWidget());
  const qsizetype count = stops.size();
  QWidget* to = stops[((at < 0 ? 0 : at) + (next ? 1 : count - 1)) % count];
  to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  // True tells Qt the move is done, so it does not look for a next widget itself.
  return true;
}

void Lightbox::keyPressEvent(QKeyEvent* event) {
  // A video that plays here takes Space and the side arrows as its player's keys; Up and Down then step.
  const bool playing = video_ && player_ && player_->problem().isEmpty();
  switch (event->key()) {
    case Qt::Key_Up: move(-1); break;
    case Qt::Key_Down: move(+1); break;
    case Qt::Key_Left:
      if (playing)
        player_->setPosition(std::max<qint64>(0, player_->position() - seekMs));
      else
        move(-1);
      break;
    case Qt::Key_Right:
      if (playing)
        player_->setPosition(std::min(player_->duration(), player_->position() + seekMs));
      else
        move(+1);
      break;
    case Qt::Key_Space:
      if (!playing)
        close();
      else if (player_->playing())
        player_->pause();
      else
        player_->play();
      break;
    case Qt::Key_Escape: close(); break;
    default: QWidget::keyPressEvent(event); return;
  }
  // Accepted so that the parent does not also act on the key; unknown keys return earlier and go
  // through the base class.
  event->accept();
}

void Lightbox::mousePressEvent(QMouseEvent* event) {
  // A click on the backdrop, outside the media and the caption, closes.
  if (event->button() == Qt::LeftButton && !media_.contains(event->position().toPoint())) {
    close();
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void Lightbox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // An alpha of 217 out of 255 is about 85% black, leaving the screen faintly visible.
  p.fillRect(rect(), QColor(0, 0, 0, 217));
}

void Lightbox::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutMedia();
}

// Places everything from the current size. In an 1200 by 800 widget the room is 1080 wide and 800
// - 60 - 60 - 44 = 636 high. A photo gets all of it; a video of aspect 1.5 becomes 1500 by 1000,
// scaled to 954 by 636 and centred.
void Lightbox::layoutMedia() {
  const QRect room = rect().adjusted(margin, margin, -margin, -margin - captionHeight);
  QRect frame = room;
  if (video_ && row_) {
    // The video framed at its own proportions.
    const double a = LightboxLogic::aspect(row_->file);
    QSize size = QSize(int(1000 * a), 1000).scaled(room.size(), Qt::KeepAspectRatio);
    frame = QRect(room.center() - QPoint(size.width() / 2, size.height() / 2), size);
  }
  // Kept for mousePressEvent(), which closes on a left click outside it; for a photo that is the
  // whole room, not just the picture.
  media_ = frame;
  photo_->setGeometry(frame);
  playerView_->setGeometry(frame);
  // Both lines hang from the frame, not the room, so they move up under a video that is less high.
  name_->setGeometry(room.left(), frame.bottom() + 8, room.width(), 20);
  caption_->setGeometry(room.left(), frame.bottom() + 28, room.width(), 18);
  previous_->move(12, height() / 2 - previous_->height() / 2);
  next_->move(width() - next_->width() - 12, height() / 2 - next_->height() / 2);
  close_->move(width() - close_->width() - 12, 12);
}
