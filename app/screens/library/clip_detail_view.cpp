/*
 * Builds and keeps up to date the pane that shows one library file: its preview, name, keywords,
 * facts, copies, and the notice and alert about its disk. The constructor makes the fixed widgets
 * once and hides them until the controller has something to show. setRows only hands the selection
 * to the controller; its changed signal then leads to refresh(), which reads the state back from
 * it and rewrites section after section. Clicks and typed text go the other way, straight to the
 * controller, so the widgets hold no truth of their own. Rows built from lists, such as chips,
 * facts and copy lines, are thrown away and made again at each refresh.
 */
#include "app/screens/library/clip_detail_view.h"

#include "app/screens/import/screen_widgets.h"
#include "app/library/clip_detail_controller.h"
#include "app/library/clip_detail_texts.h"
#include "app/screens/library/scrub_thumbnail.h"
#include "app/screens/library/sharp_photo.h"
#include "app/player/preview_player.h"
#include "app/screens/player/player_view.h"
#include "app/screens/shell/elided_label.h"
#include "app/screens/shell/flow_row.h"
#include "platform/async.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/menu_text.h"
#include "app/screens/shell/section_label.h"
#include "app/screens/shell/theme.h"
#include "app/screens/shell/theme_sheets.h"
#include "common/shown_name.h"
#include "common/platform_words.h"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

// One child kept at 16:9 of the width it is given.
class AspectBox : public QWidget {
 public:
  explicit AspectBox(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  // The child gets its size in resizeEvent, not here, so it has to be set before the box is first
  // laid out.
  void setChild(QWidget* child) {
    child_ = child;
    child->setParent(this);
  }
  bool hasHeightForWidth() const override { return true; }
  // Integer division rounds down: a width of 272 gives 2448 / 16 = 153, the very size sizeHint()
  // proposes.
  int heightForWidth(int width) const override { return width * 9 / 16; }
  QSize sizeHint() const override { return {272, 153}; }

 protected:
  // The one child fills the box; other widgets placed in the box are raised above it again, so a
  // button laid over the picture stays visible and clickable.
  void resizeEvent(QResizeEvent*) override {
    if (child_) child_->setGeometry(rect());
    for (QObject* o : children())
      if (auto* w = qobject_cast<QWidget*>(o); w && w != child_) w->raise();
  }

 private:
  QWidget* child_ = nullptr;
};

// The frames after the still, side by side, each filling a 16:9 cell.
class Filmstrip : public QWidget {
 public:
  explicit Filmstrip(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  // The number of images changes the height wanted for a given width, so the layout is told to ask
  // again before the repaint; update() alone would leave the strip at its old height.
  void setImages(QList<QImage> images) {
    images_ = std::move(images);
    updateGeometry();
    update();
  }
  const QList<QImage>& images() const { return images_; }
  bool hasHeightForWidth() const override { return true; }
  // The n cells share the width left after n - 1 gaps of 2 pixels, and the height is 9/16 of one
  // cell. Three images in 272 pixels: (272 - 4) / 3 = 89, then 89 * 9 / 16 = 50. With no image the
  // strip asks for no height, and the early return also avoids a division by zero.
  int heightForWidth(int width) const override {
    const int n = int(images_.size());
    if (n == 0) return 0;
    return (width - 2 * (n - 1)) / n * 9 / 16;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const int n = int(images_.size());
    if (n == 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 4, 4);
    p.setClipPath(clip);
    // The cell width stays fractional here, unlike in heightForWidth, so that the last cell ends
    // exactly at the right edge.
    const double cell = (width() - 2.0 * (n - 1)) / n;
    for (int i = 0; i < n; ++i) {
      const QRectF box(i * (cell + 2), 0, cell, height());
      // A null image leaves its cell empty rather than moving the later ones to the left.
      if (images_[i].isNull()) continue;
      // The cell's clip is intersected with the rounded one and undone by restore(). Without that
      // pair the next cell would be intersected with this one and nothing of it would be drawn.
      p.save();
      p.setClipRect(box, Qt::IntersectClip);
      // The image is enlarged or reduced until it covers the cell, then centred, and the clip cuts
      // what sticks out. A 400 × 300 image in a 160 × 90 cell becomes 160 × 120 and loses 15
      // pixels at the top and at the bottom.
      const QSizeF size = QSizeF(images_[i].size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
      p.drawImage(QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size), images_[i]);
      p.restore();
    }
  }

 private:
  QList<QImage> images_;
};

// The dot of a copy line: filled green for a copy here, an empty ring otherwise.
class CopyDot : public QWidget {
 public:
  CopyDot(bool filled, QWidget* parent) : QWidget(parent), filled_(filled) { setFixedSize(7, 14); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The circle starts half a pixel in and is 6 wide, so the ring's one-pixel pen covers x from 0
    // to 7, the full fixed width, and is not cut at the sides.
    const QRectF dot(0.5, (height() - 7) / 2.0 + 0.5, 6, 6);
    if (filled_) {
      p.setPen(Qt::NoPen);
      p.setBrush(Theme::greenDot());
    } else {
      p.setPen(QPen(Theme::secondary(), 1));
      p.setBrush(Qt::NoBrush);
    }
    p.drawEllipse(dot);
  }

 private:
  bool filled_;
};

// A keyword chip: the word and its cross on a capsule; a secondary click opens its menu.
class KeywordChip : public QWidget {
 public:
  // The chip keeps the keyword exactly as given for its calls to the controller; the label shows
  // only the form ShownName makes of it, which must not be sent back as the keyword.
  KeywordChip(const QString& keyword, ClipDetailController& controller, QWidget* parent)
      : QWidget(parent), keyword_(keyword), controller_(controller) {
    setObjectName(QStringLiteral("keywordChip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 2, 8, 2);
    row->setSpacing(4);
    // A keyword may come from a model server, a teammate or a clip's metadata: shown as written, never read as
    // markup, on one line and no wider than the pane.
    auto* label = new ElidedLabel(ShownName::of(keyword), Qt::ElideRight, this);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::font(12));
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // About 32 average characters in the label's font, so it has to come after setFont; a longer
    // keyword is cut with an ellipsis.
    label->setMaximumWidth(label->fontMetrics().averageCharWidth() * 32);
    row->addWidget(label);
    auto* cross = new QToolButton(this);
    cross->setObjectName(QStringLiteral("removeKeyword"));
    cross->setAccessibleName(QStringLiteral("Retirer le mot-clé ") + keyword);
    cross->setAutoRaise(true);
    // The keyboard's place shows on the cross.
    cross->setFocusPolicy(Qt::StrongFocus);
    cross->setIcon(Icons::icon(QStringLiteral("xmark"), Theme::secondary()));
    cross->setIconSize(QSize(9, 9));
    cross->setStyleSheet(
        QStringLiteral("QToolButton { border: 1.5px solid transparent; border-radius: 4px; padding: 0; }"
                       "QToolButton:focus { border-color: %1; }")
            .arg(Theme::css(Theme::accent())));
    row->addWidget(cross);
    QObject::connect(cross, &QToolButton::clicked, this, [this] { controller_.remove(keyword_); });
  }
  const QString& keyword() const { return keyword_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::field());
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  }
  // popup() returns at once, so the menu lives on the heap and deletes itself when it closes; a
  // menu on the stack would vanish as soon as this method ended.
  void contextMenuEvent(QContextMenuEvent* event) override {
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Retirer de ce rush"), this, [this] { controller_.remove(keyword_); });
    menu->addAction(QStringLiteral("Ne plus proposer ce mot (analyse automatique)"), this,
                    [this] { controller_.block(keyword_); });
    menu->popup(event->globalPos());
  }

 private:
  QString keyword_;
  ClipDetailController& controller_;
};

// Empties a layout but keeps it usable for the next fill. Widgets go through deleteLater() because
// the refresh that calls this may itself come from a click on one of them, whose handler must be
// able to finish. Stretches have no widget and go with their item.
void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    if (QLayout* l = item->layout()) {
      clearLayout(l);
      l->deleteLater();
    }
    delete item;
  }
}

}  // namespace

// The controller receives a function that reads rawPlayer_ when called, not its present value: the
// search for the player is started further down and answers later.
ClipDetailView::ClipDetailView(const ClipParts& clips, QWidget* parent)
    : QWidget(parent),
      clips_(clips),
      controller_(new ClipDetailController(ClipViews::controllerServices(clips, [this] { return rawPlayer_; }), this)) {
  setObjectName(QStringLiteral("clipDetail"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(1, 0, 0, 0);  // the leading line
  auto* scroll = new QScrollArea(this);
  scroll->setFocusPolicy(Qt::NoFocus);  // no Tab stop: it follows the focused control
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // With the bar always there, the width left to the content does not depend on its height. The
  // 16:9 boxes and wrapped labels take their height from that width, so a bar that came and went
  // would make the layout change under itself.
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  outer->addWidget(scroll);
  auto* content = new QWidget(scroll);
  content->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(18, 18, 18, 18);
  column->setSpacing(14);
  scroll->setWidget(content);
  scroll->viewport()->setAutoFillBackground(false);
  content->setStyleSheet(QString());

  // Each build method appends to the end of the column, so the order of these calls and of the
  // addWidget calls between them is the order of the sections from top to bottom.
  buildPreview(column);

  auto* nameBlock = new QVBoxLayout();
  nameBlock->setSpacing(2);
  name_ = ScreenWidgets::label({}, 15, QFont::Bold, Theme::text(), content);
  name_->setObjectName(QStringLiteral("clipName"));
  name_->setWordWrap(true);
  path_ = ScreenWidgets::label({}, 11, QFont::Normal, Theme::secondary(), content);
  path_->setObjectName(QStringLiteral("clipPath"));
  path_->setWordWrap(true);
  path_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  nameBlock->addWidget(name_);
  nameBlock->addWidget(path_);
  column->addLayout(nameBlock);

  note_ = ScreenWidgets::label({}, 12, QFont::Normal, Theme::accent(), content);
  note_->setObjectName(QStringLiteral("selectionNote"));
  note_->setWordWrap(true);
  column->addWidget(note_);

  buildKeywords(column);

  facts_ = new QWidget(content);
  facts_->setObjectName(QStringLiteral("clipFacts"));
  factsGrid_ = new QGridLayout(facts_);
  factsGrid_->setContentsMargins(0, 0, 0, 0);
  factsGrid_->setHorizontalSpacing(12);
  factsGrid_->setVerticalSpacing(6);
  // The values' column takes the spare width; the labels' column stays as narrow as its texts.
  factsGrid_->setColumnStretch(1, 1);
  column->addWidget(facts_);

  column->addWidget(new SectionLabel(QStringLiteral("Où il est"), content));
  copies_ = new QWidget(content);
  copies_->setObjectName(QStringLiteral("copyLines"));
  copiesColumn_ = new QVBoxLayout(copies_);
  copiesColumn_->setContentsMargins(0, 0, 0, 0);
  copiesColumn_->setSpacing(6);
  column->addWidget(copies_);

  buildLost(column);

  reveal_ = new QPushButton(PlatformWords::apply(QStringLiteral("Afficher dans le Finder")), content);
  reveal_->setObjectName(QStringLiteral("revealButton"));
  connect(reveal_, &QPushButton::clicked, controller_, &ClipDetailController::revealInFileManager);
  auto* revealRow = new QHBoxLayout();
  revealRow->addWidget(reveal_);
  revealRow->addStretch(1);
  column->addLayout(revealRow);
  column->addStretch(1);

  // Nothing is shown before the first file's reads are in: a pane of no file would read "0 octets".
  content_ = content;
  content_->hide();

  connect(controller_, &ClipDetailController::changed, this, &ClipDetailView::refresh);
  // The maker's player is looked for on the disk once per pane: not on this thread.
  if (clips_.services.findRawPlayer)
    Async::run(this, clips_.services.findRawPlayer, [this](std::optional<QString> player) {
      // The answer is stored even when no file is ready yet, since a later refresh reads it.
      // Finding no player changes nothing on screen: the button that opens it is already hidden.
      rawPlayer_ = std::move(player);
      if (rawPlayer_) refresh();
    });
  connect(controller_, &ClipDetailController::keywordsEdited, this, &ClipDetailView::keywordsEdited);
}

ClipDetailView::~ClipDetailView() = default;

// Makes both forms of the preview, the player and the picture, one above the other in the same
// column; refreshPreview shows one and hides the other. The picture form holds in turn the
// thumbnail for clips and the sharp view for photos.
void ClipDetailView::buildPreview(QVBoxLayout* column) {
  preview_ = new QWidget(this);
  auto* previewColumn = new QVBoxLayout(preview_);
  previewColumn->setContentsMargins(0, 0, 0, 0);
  previewColumn->setSpacing(6);

  auto* playerBox = new AspectBox(preview_);
  playerBox_ = playerBox;
  // The player view starts without a player; refreshPreview gives it the controller's one when a
  // file is to be played and takes it away again otherwise.
  player_ = new PlayerView(nullptr, playerBox);
  player_->setObjectName(QStringLiteral("clipPlayer"));
  playerBox->setChild(player_);
  previewColumn->addWidget(playerBox);

  picture_ = new QWidget(preview_);
  auto* pictureColumn = new QVBoxLayout(picture_);
  pictureColumn->setContentsMargins(0, 0, 0, 0);
  pictureColumn->setSpacing(6);
  auto* box = new AspectBox(picture_);
  pictureBox_ = box;
  // AspectBox sizes a single child, so the two picture widgets share this holder; whichever is
  // visible gets the whole box from its layout.
  auto* holder = new QWidget(box);
  auto* holderLayout = new QVBoxLayout(holder);
  holderLayout->setContentsMargins(0, 0, 0, 0);
  scrub_ = new ScrubThumbnail(clips_, holder);
  scrub_->setObjectName(QStringLiteral("clipScrub"));
  sharp_ = new SharpPhoto(clips_, 1600, holder);
  sharp_->setObjectName(QStringLiteral("clipPhoto"));
  holderLayout->addWidget(scrub_);
  holderLayout->addWidget(sharp_);
  box->setChild(holder);
  // The flag is read at the time of the double click, because setEnlargeable can change it after
  // this connection is made.
  connect(scrub_, &ScrubThumbnail::doubleClicked, this, [this] {
    if (enlargeable_) emit enlarge();
  });
  // The strip shows the frames the thumbnail has read, after its still: one read of the cache for both.
  connect(scrub_, &ScrubThumbnail::framesChanged, this, &ClipDetailView::refreshStrip);
  connect(sharp_, &SharpPhoto::doubleClicked, this, [this] {
    if (enlargeable_) emit enlarge();
  });

  // A child of the box itself, outside the holder's layout, so that it floats over the picture at
  // the place given by move() and is raised by the box at each resize.
  enlargeButton_ = new QToolButton(box);
  enlargeButton_->setObjectName(QStringLiteral("enlargeButton"));
  enlargeButton_->setIcon(Icons::icon(QStringLiteral("arrow.up.left.and.arrow.down.right"), Qt::white));
  enlargeButton_->setIconSize(QSize(11, 11));
  enlargeButton_->setFixedSize(23, 23);
  enlargeButton_->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 11px; background: %1; }")
                                    .arg(Theme::css(Qt::black, 0.6)));
  enlargeButton_->move(6, 6);
  helpAide(enlargeButton_, QStringLiteral("Voir en grand (espace)"));
  HelpBubble::attach(enlargeButton_, QString(), QStringLiteral("Voir en grand (espace)"));
  // Connected straight to the signal with no test of enlargeable_: refreshPreview hides the button
  // when enlarging is off.
  connect(enlargeButton_, &QToolButton::clicked, this, &ClipDetailView::enlarge);
  pictureColumn->addWidget(box);

  raw_ = new QPushButton(Icons::icon(QStringLiteral("play.rectangle")),
                         QStringLiteral("Ouvrir dans Blackmagic RAW Player"), picture_);
  raw_->setObjectName(QStringLiteral("rawPlayerButton"));
  const QString rawHelp = QStringLiteral(
      "Vantel ne lit pas le Blackmagic RAW : le lecteur gratuit de Blackmagic "
      "l'ouvre, en lecture seule.");
  helpAide(raw_, rawHelp);
  HelpBubble::attach(raw_, QString(), rawHelp);
  connect(raw_, &QPushButton::clicked, controller_, &ClipDetailController::openWithRawPlayer);
  pictureColumn->addWidget(raw_, 0, Qt::AlignLeft);

  strip_ = new Filmstrip(picture_);
  strip_->setObjectName(QStringLiteral("clipFilmstrip"));
  pictureColumn->addWidget(strip_);
  caption_ = ScreenWidgets::label({}, 11, QFont::Normal, Theme::secondary(), picture_);
  caption_->setObjectName(QStringLiteral("previewCaption"));
  caption_->setWordWrap(true);
  pictureColumn->addWidget(caption_);
  previewColumn->addWidget(picture_);
  column->addWidget(preview_);
}

// Makes the input field and an empty row for suggestions; the chips come in refreshKeywords, which
// puts them before the field.
void ClipDetailView::buildKeywords(QVBoxLayout* column) {
  keywordRow_ = new QWidget(this);
  keywordRow_->setObjectName(QStringLiteral("keywordRow"));
  keywordFlow_ = new FlowRow(6, keywordRow_);
  field_ = new QLineEdit(keywordRow_);
  field_->setObjectName(QStringLiteral("keywordField"));
  field_->setPlaceholderText(QStringLiteral("+ mot-clé"));
  field_->setFixedWidth(90);
  field_->setFrame(false);
  keywordFlow_->addWidget(field_);
  // textEdited comes only from the user's typing, not from setText, so the text refreshKeywords
  // writes back into the field is not reported to the controller as a new edit.
  connect(field_, &QLineEdit::textEdited, controller_, &ClipDetailController::setNewKeyword);
  // No text is passed on Return: add() depends on the connection above having already given the
  // controller each edit.
  connect(field_, &QLineEdit::returnPressed, controller_, &ClipDetailController::add);
  column->addWidget(keywordRow_);

  suggestionRow_ = new QWidget(this);
  suggestionRow_->setObjectName(QStringLiteral("keywordSuggestions"));
  auto* row = new QHBoxLayout(suggestionRow_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  column->addWidget(suggestionRow_);
}

void ClipDetailView::buildLost(QVBoxLayout* column) {
  lost_ = new QWidget(this);
  lost_->setObjectName(QStringLiteral("lostNotice"));
  lost_->setAttribute(Qt::WA_StyledBackground);
  // The rule names the notice itself; a bare background rule would pass down to the labels and
  // buttons inside it as well.
  lost_->setStyleSheet(
      QStringLiteral("#lostNotice { background: %1; border-radius: 10px; }").arg(Theme::css(Theme::tile())));
  auto* col = new QVBoxLayout(lost_);
  col->setContentsMargins(12, 12, 12, 12);
  col->setSpacing(8);
  lostTitle_ = ScreenWidgets::label({}, 13, QFont::DemiBold, Theme::text(), lost_);
  lostTitle_->setWordWrap(true);
  col->addWidget(lostTitle_);
  auto* body = ScreenWidgets::wrappingLabel(
      QStringLiteral("Le disque est branché, mais au dernier scan le fichier n'était plus là : dossier renommé ou "
                     "déplacé ? Un nouveau scan le retrouve s'il est ailleurs sur le disque."),
      12, QFont::Normal, Theme::secondary(), lost_);
  col->addWidget(body);
  auto* buttons = new QHBoxLayout();
  rescan_ = new QPushButton(QStringLiteral("Scanner à nouveau le disque"), lost_);
  rescan_->setObjectName(QStringLiteral("rescanButton"));
  nearest_ = new QPushButton(QStringLiteral("Ouvrir le dossier le plus proche"), lost_);
  nearest_->setObjectName(QStringLiteral("nearestFolderButton"));
  buttons->addWidget(rescan_);
  buttons->addWidget(nearest_);
  buttons->addStretch(1);
  col->addLayout(buttons);
  scanning_ = ScreenWidgets::label(QStringLiteral("Scan en cours…"), 11, QFont::Normal, Theme::secondary(), lost_);
  col->addWidget(scanning_);
  connect(rescan_, &QPushButton::clicked, controller_, &ClipDetailController::rescanLostDisk);
  connect(nearest_, &QPushButton::clicked, controller_, &ClipDetailController::openNearestFolder);
  column->addWidget(lost_);
}

// No widget is touched here: the pane follows when the controller emits changed.
void ClipDetailView::setRows(const FileRow& row, const QList<FileRow>& selected) { controller_->show(row, selected); }

// The button's visibility is worked out in refreshPreview, hence the refresh. Before the
// controller is ready the flag is simply kept for the first real one.
void ClipDetailView::setEnlargeable(bool on) {
  enlargeable_ = on;
  refresh();
}

void ClipDetailView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  controller_->appeared();
}

// A spontaneous hide comes from the window system, for instance when the window is minimised, and
// does not count as leaving the pane. showEvent makes no such distinction, so appeared() can be
// called again without a disappeared() in between.
void ClipDetailView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!event->spontaneous()) controller_->disappeared();
}

void ClipDetailView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Theme::panel());
  // The one-pixel line at the left edge lies in the margin the outer layout leaves free, so the
  // scroll area does not cover it.
  p.fillRect(QRect(0, 0, 1, height()), Theme::border());
}

// Rewrites the whole pane from the controller. While it is not ready the content is hidden and
// row() is not read; the old texts stay in the hidden widgets until the next ready refresh
// replaces them.
void ClipDetailView::refresh() {
  content_->setVisible(controller_->ready());
  if (!controller_->ready()) return;
  const FileRow& row = controller_->row();
  // The file's name and place as the disk holds them, on their one line each.
  name_->setText(ShownName::of(ClipDetailTexts::fileName(row.file)));
  path_->setText(ShownName::of(row.file.relativePath));
  const QString note = ClipDetailTexts::selectionNote(int(controller_->selected().size()));
  note_->setText(note);
  // An empty note is hidden, not just blank, so that it leaves no gap in the column.
  note_->setVisible(!note.isEmpty());
  refreshPreview();
  refreshKeywords();
  refreshFacts();
  refreshCopies();
  refreshLost();
  refreshAlert();
}

void ClipDetailView::refreshPreview() {
  const FileRow& row = controller_->row();
  const std::optional<QString> available = controller_->availablePath();
  // Whether the file is played depends on the file and on a path being available now, so the same
  // file can pass from player to picture when its disk goes away.
  const bool playing = ClipDetailTexts::playerForm(row.file, available.has_value());
  playerBox_->setVisible(playing);
  picture_->setVisible(!playing);
  if (playing) {
    // ensurePlayer() has to come before player() is read, as the view is handed whatever that
    // returns.
    controller_->ensurePlayer();
    player_->setPlayer(controller_->player());
    return;
  }
  // From here on the preview is a picture: the player view lets go of any player a previous file
  // left in it.
  player_->setPlayer(nullptr);
  const bool photo = row.file.kind == MediaKind::photo;
  scrub_->setVisible(!photo);
  sharp_->setVisible(photo);
  if (photo)
    sharp_->setRow(row);
  else
    scrub_->setRow(row);
  enlargeButton_->setVisible(enlargeable_);
  enlargeButton_->raise();
  // Three things must hold together: the file is raw, a path to it is available, and the search
  // has found the player that opens it.
  raw_->setVisible(ClipDetailTexts::isRaw(row.file) && available && rawPlayer_);
  // Comes after the thumbnail's visibility and row are set, because the strip is worked out from
  // both.
  refreshStrip();
  caption_->setText(ClipDetailTexts::caption(row.file));
}

// Runs at each refresh and whenever the thumbnail has new frames. The first image is the still
// already shown above, so at least two frames are needed: with five, the strip gets the last four.
// For a photo the thumbnail is hidden, which empties and hides the strip. Visibility is asked
// relative to picture_, so the answer does not depend on the pane itself being on screen.
void ClipDetailView::refreshStrip() {
  const bool shown = scrub_->isVisibleTo(picture_) && scrub_->frames().size() >= 2;
  static_cast<Filmstrip*>(strip_)->setImages(shown ? scrub_->images().mid(1) : QList<QImage>());
  strip_->setVisible(shown);
}

QWidget* ClipDetailView::chip(const QString& keyword) { return new KeywordChip(keyword, *controller_, keywordRow_); }

void ClipDetailView::refreshKeywords() {
  // The chips are made again; the field stays, with its text and focus.
  for (QWidget* c : chips_) {
    keywordFlow_->removeWidget(c);
    // The chip may be the very one whose cross was just clicked, so it is deleted only once
    // control is back in the event loop.
    c->deleteLater();
  }
  chips_.clear();
  // The field is taken out and added again after the chips so that it stays last; it is never
  // deleted, unlike them.
  keywordFlow_->removeWidget(field_);
  for (const QString& k : controller_->keywords()) {
    QWidget* c = chip(k);
    keywordFlow_->addWidget(c);
    chips_ << c;
  }
  keywordFlow_->addWidget(field_);
  // Written only when it differs, for instance once a keyword is added: setText moves the cursor
  // to the end and drops the undo history, which would disturb someone typing in the middle of a
  // word.
  if (field_->text() != controller_->newKeyword()) field_->setText(controller_->newKeyword());

  QLayout* row = suggestionRow_->layout();
  // Also takes away the stretch the previous refresh added; otherwise one more would pile up each
  // time.
  clearLayout(row);
  suggestions_.clear();
  for (const QString& s : controller_->suggestions()) {
    auto* b = new QPushButton(MenuText::literal(s), suggestionRow_);
    b->setObjectName(QStringLiteral("keywordSuggestion"));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(Theme::font(12));
    b->setStyleSheet(Theme::textButtonSheet(Theme::accent(), QStringLiteral("text-align: left; padding: 0;")));
    // The click sends the suggestion captured as the controller gave it, not the button's text,
    // which has been through MenuText.
    connect(b, &QPushButton::clicked, controller_, [this, s] { controller_->addSuggestion(s); });
    row->addWidget(b);
    suggestions_ << b;
  }
  static_cast<QHBoxLayout*>(row)->addStretch(1);
  // Counted on the buttons, since the layout always holds at least the stretch.
  suggestionRow_->setVisible(!suggestions_.isEmpty());
  keywordRow_->updateGeometry();
}

void ClipDetailView::refreshFacts() {
  clearLayout(factsGrid_);
  int r = 0;
  // The grid is filled again from row 0. Facts still being read are passed on to the texts, and a
  // value not known is drawn in the labels' secondary colour instead of the main one.
  for (const ClipDetailTexts::Fact& f : ClipDetailTexts::facts(controller_->row(), controller_->factsBeingRead())) {
    factsGrid_->addWidget(ScreenWidgets::label(f.label, 12, QFont::Normal, Theme::secondary(), facts_), r, 0,
                          Qt::AlignLeft | Qt::AlignTop);
    // A camera's name is the file's own and may run to thousands of characters or hold a break: one line, shortened
    // to the pane.
    auto* value = ScreenWidgets::elidedLabel(ShownName::of(f.value), 12, QFont::Normal,
                                             f.known ? Theme::text() : Theme::secondary(), Qt::ElideRight, facts_);
    factsGrid_->addWidget(value, r, 1, Qt::AlignTop);
    ++r;
  }
}

void ClipDetailView::refreshCopies() {
  clearLayout(copiesColumn_);
  for (const ClipDetailTexts::CopyLine& line : controller_->copyLines()) {
    auto* w = new QWidget(copies_);
    w->setObjectName(QStringLiteral("copyLine"));
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new CopyDot(line.here, w));
    auto* disk = ScreenWidgets::label(line.disk, 12, QFont::DemiBold, Theme::text(), w);
    disk->setObjectName(QStringLiteral("copyDisk"));
    row->addWidget(disk);
    auto* state = ScreenWidgets::label(line.state, 12, QFont::Normal, Theme::secondary(), w);
    state->setObjectName(QStringLiteral("copyState"));
    // The state takes the spare width, which keeps the dot and the disk's name together at the
    // left.
    row->addWidget(state, 1);
    copiesColumn_->addWidget(w);
  }
}

// Shows the notice only while the controller reports a lost row; the disk named in it is that
// row's own volume, not the one of the row on display.
void ClipDetailView::refreshLost() {
  const std::optional<FileRow> lost = controller_->lostRow();
  lost_->setVisible(lost.has_value());
  if (!lost) return;
  lostTitle_->setText(QStringLiteral("Introuvable à son ancien emplacement sur « ") + ShownName::of(lost->volume.name) +
                      QStringLiteral(" »"));
  const bool scanning = controller_->lostDiskScanning();
  // During a scan the button is disabled so that a second one cannot be asked for, and the line
  // below says why. Opening the nearest folder stays possible.
  rescan_->setEnabled(!scanning);
  scanning_->setVisible(scanning);
}

// Brings the alert in line with the controller: opens it when a disk is to be asked for, updates
// it if already open, and closes it when the question no longer stands.
void ClipDetailView::refreshAlert() {
  if (!controller_->askDisk()) {
    if (alert_) {
      // alert_ is emptied and the box disconnected before close(), because closing emits finished,
      // whose handler would otherwise tell the controller that the user had dismissed the
      // question.
      QMessageBox* box = std::exchange(alert_, nullptr);
      box->disconnect(this);
      box->close();
      box->deleteLater();
    }
    return;
  }
  const ClipAvailability::DiskMessage message = controller_->diskMessage();
  if (!alert_) {
    alert_ = new QMessageBox(QMessageBox::NoIcon, message.title, message.title, QMessageBox::NoButton, this);
    alert_->setObjectName(QStringLiteral("diskAlert"));
    alert_->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    connect(alert_, &QMessageBox::finished, this, [this] {
      // The pointer is cleared before dismissAsk(), so that a refresh set off by that call does
      // not find a box that is already closed. deleteLater() is needed because the box is still
      // emitting its signal.
      if (alert_) std::exchange(alert_, nullptr)->deleteLater();
      controller_->dismissAsk();
    });
    // open() returns at once, unlike exec(), so this refresh can finish and later ones can reach
    // the open box.
    alert_->open();
  }
  // Set at each refresh, outside the creation above, so that a box already on screen follows a
  // message that changes.
  alert_->setText(message.title);
  alert_->setInformativeText(message.detail);
}
