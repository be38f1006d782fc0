/*
 * Draws the library's folder navigation: a side tree of disks and folders, a breadcrumb, and the
 * folders of the current place as tiles or chips. The widgets read the browser's `LibraryState`
 * through `FolderBrowsing`, let `LibraryFolders` decide what to show, and make buttons from the
 * answer. A click hands a target to `FolderBrowsing::go`, which changes the state, and the
 * browser's signals bring the widgets back to `refresh`. The notice about an unplugged disk takes
 * the same path: the pane writes `askFolderDisk` into the state, and its refresh opens or closes
 * the box to match.
 */
#include "app/screens/library/folder_pane.h"

#include "common/shown_name.h"

#include "app/library/mounted_places.h"
#include "app/model/disks_model.h"
#include "app/library/library_texts.h"
#include "common/french_counts.h"
#include "app/model/library_browser_model.h"
#include "app/screens/shell/elided_label.h"
#include "app/screens/shell/flow_row.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/menu_text.h"
#include "app/screens/shell/theme.h"
#include "common/platform_words.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// The label lets mouse events through, so a click on the symbol reaches the button around it. A
// `width` of 0 leaves the label its own size; a fixed one lines up the titles after symbols of
// different widths.
QLabel* symbolLabel(const QString& symbol, int size, const QColor& colour, QWidget* parent, int width = 0) {
  auto* l = new QLabel(parent);
  l->setPixmap(Icons::pixmap(symbol, size, colour, parent->devicePixelRatioF()));
  l->setAlignment(Qt::AlignCenter);
  if (width) l->setFixedWidth(width);
  l->setAttribute(Qt::WA_TransparentForMouseEvents);
  return l;
}

// A row of the tree: the whole rectangle takes the click.
class TreeRowButton : public QPushButton {
 public:
  TreeRowButton(const LibraryFolders::TreeRow& row, QWidget* parent) : QPushButton(parent), selected_(row.selected) {
    setObjectName(QStringLiteral("folderRow"));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(row.title);
    auto* line = new QHBoxLayout(this);
    // Each level adds 12 to a base of 8, so a row at indent 2 starts at 32. Only the content
    // moves: the button keeps its full width and the space before the symbol takes clicks too.
    line->setContentsMargins(row.indent * 12 + 8, 5, 8, 5);
    line->setSpacing(7);
    line->addWidget(
        symbolLabel(row.symbol, 12, row.selected || row.open ? Theme::accent() : Theme::secondary(), this, 16));
    auto* title = new ElidedLabel(row.title, Qt::ElideMiddle, this);
    title->setFont(Theme::font(13, row.selected ? QFont::DemiBold : QFont::Normal));
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(title, 1);
    line->addSpacing(4);
    if (row.trailing) {
      auto* trailing = new QLabel(*row.trailing, this);
      trailing->setFont(Theme::font(11));
      Theme::setColour(trailing, Theme::secondary());
      trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
      line->addWidget(trailing);
    }
    if (!row.help.isEmpty()) helpAide(this, row.help);
  }
  // The button has no text of its own, its content being child labels, so the size has to come
  // from the layout.
  QSize sizeHint() const override { return layout()->sizeHint(); }
  // The small width lets the row shrink to the pane and leaves the title to elide, instead of a
  // long name setting the width of the tree.
  QSize minimumSizeHint() const override { return {40, layout()->minimumSize().height()}; }

 protected:
  // Stands in for the button's own drawing: a selected row gets a rounded background, another
  // paints nothing and shows the panel beneath. The labels are child widgets and draw themselves.
  void paintEvent(QPaintEvent*) override {
    if (!selected_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::field());
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }

 private:
  // Set once, when the row is made; another selection is shown through new buttons.
  bool selected_;
};

// A folder in the grid form.
class FolderTile : public QPushButton {
 public:
  FolderTile(const AppDatabase::Folder& folder, QWidget* parent) : QPushButton(parent) {
    setObjectName(QStringLiteral("folderTile"));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(folder.name);
    setFixedWidth(230);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(12, 10, 12, 10);
    line->setSpacing(10);
    line->addWidget(symbolLabel(QStringLiteral("folder.fill"), 24, Theme::accent(), this));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* name = new ElidedLabel(folder.name, Qt::ElideMiddle, this);
    name->setFont(Theme::font(13, QFont::DemiBold));
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* detail = new QLabel(LibraryFolders::folderDetail(folder, &FrenchCounts::bytes), this);
    detail->setFont(Theme::font(11));
    Theme::setColour(detail, Theme::secondary());
    detail->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(name);
    texts->addWidget(detail);
    line->addLayout(texts, 1);
    line->addWidget(symbolLabel(QStringLiteral("chevron.right"), 11, Theme::secondary(), this));
    helpAide(this, QStringLiteral("Ouvrir le dossier ") + folder.name);
  }
  // The width repeats the fixed 230, and the height follows the layout since the button itself has
  // no text to measure.
  QSize sizeHint() const override { return {230, layout()->sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::tile());
    p.drawRoundedRect(QRectF(rect()), 10, 10);
  }
};

}  // namespace

// --- FolderBrowsing

const LibraryState& FolderBrowsing::state() const { return browser_.state(); }

// Holding a value is what the callers take as event mode; the set itself is needed by `go`.
std::optional<QSet<QString>> FolderBrowsing::eventDisks() const {
  return LibrarySearch::eventDisks(browser_.state(), browser_.environment());
}

LibraryFolders::PaneContext FolderBrowsing::context() const {
  LibraryFolders::PaneContext c;
  c.disks = browser_.offeredVolumes();
  c.mounted = MountedPlaces::uuids(clips_.disks.volumes());
  c.offLabel = clips_.services.offLabel;
  c.bytes = &FrenchCounts::bytes;
  // The project's name is given in event mode only; a running event is not enough by itself.
  if (eventDisks()) {
    if (const auto& event = browser_.environment().event) c.eventProject = event->project;
  }
  return c;
}

void FolderBrowsing::go(const LibraryFolders::Target& target) const {
  // Worked out before `change` begins, while the state still describes the place being left.
  const auto disks = eventDisks();
  browser_.change([&](LibraryState& s) { LibraryFolders::go(s, target, disks); });
}

// --- FolderPane

FolderPane::FolderPane(LibraryBrowserModel& browser, const ClipParts& clips, QWidget* parent)
    : QWidget(parent), browsing_(browser, clips) {
  setObjectName(QStringLiteral("folderPane"));
  setFixedWidth(220);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 14, 9, 14);
  column->setSpacing(0);

  auto* header = new QHBoxLayout();
  header->setContentsMargins(8, 0, 8, 8);
  auto* title = new QLabel(QStringLiteral("Dossiers"), this);
  title->setFont(Theme::font(11, QFont::DemiBold));
  Theme::setColour(title, Theme::secondary());
  header->addWidget(title);
  header->addStretch(1);
  hide_ = new QToolButton(this);
  hide_->setObjectName(QStringLiteral("hideFolders"));
  hide_->setAutoRaise(true);
  hide_->setIcon(Icons::icon(QStringLiteral("sidebar.left"), Theme::secondary()));
  hide_->setIconSize(QSize(12, 12));
  helpAide(hide_, QStringLiteral("Masquer les dossiers (le bouton à côté de la grille les rouvre)"));
  connect(hide_, &QToolButton::clicked, this,
          [this] { browsing_.browser().change([](LibraryState& s) { s.showFolders = false; }); });
  header->addWidget(hide_);
  column->addLayout(header);

  auto* scroll = new QScrollArea(this);
  scroll->setFocusPolicy(Qt::NoFocus);  // a filler: the controls in it are the stops
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // With both bars off, a tree taller than the pane still scrolls with the wheel.
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* treeWidget = new QWidget(scroll);
  tree_ = new QVBoxLayout(treeWidget);
  tree_->setContentsMargins(0, 0, 0, 0);
  tree_->setSpacing(1);
  // Rows are inserted by index ahead of this stretch, which stays last and keeps a short tree at
  // the top.
  tree_->addStretch(1);
  scroll->setWidget(treeWidget);
  scroll->viewport()->setAutoFillBackground(false);
  treeWidget->setAutoFillBackground(false);
  column->addWidget(scroll, 1);

  finderBlock_ = new QWidget(this);
  auto* finderColumn = new QVBoxLayout(finderBlock_);
  finderColumn->setContentsMargins(0, 8, 0, 0);
  finderColumn->setSpacing(8);
  auto* divider = new QFrame(finderBlock_);
  divider->setFrameShape(QFrame::HLine);
  Theme::setColour(divider, Theme::border());
  finderColumn->addWidget(divider);
  // The Linux wording is longer than the pane is wide: the label wraps inside the button.
  finder_ = new QPushButton(finderBlock_);
  finder_->setObjectName(QStringLiteral("openInFileManager"));
  finder_->setFlat(true);
  finder_->setCursor(Qt::PointingHandCursor);
  finder_->setAccessibleName(PlatformWords::apply(QStringLiteral("Ouvrir dans le Finder")));
  finder_->setStyleSheet(QStringLiteral("QPushButton { border: none; }"));
  auto* finderRow = new QHBoxLayout(finder_);
  finderRow->setContentsMargins(8, 5, 8, 5);
  finderRow->setSpacing(6);
  finderRow->addWidget(symbolLabel(QStringLiteral("folder.badge.gearshape"), 12, Theme::accent(), finder_), 0,
                       Qt::AlignTop);
  auto* finderText = new QLabel(finder_->accessibleName(), finder_);
  finderText->setObjectName(QStringLiteral("openInFileManagerText"));
  // A wrapped text has no single height, so the button's minimum height is taken below for a width
  // of 203: the pane's 220 less its margins of 8 and 9.
  finderText->setWordWrap(true);
  finderText->setFont(Theme::font(12));
  Theme::setColour(finderText, Theme::accent());
  finderText->setAttribute(Qt::WA_TransparentForMouseEvents);
  finderRow->addWidget(finderText, 1);
  // The pane is 220 wide less its margins.
  finder_->setMinimumHeight(finderRow->hasHeightForWidth() ? finderRow->heightForWidth(203)
                                                           : finderRow->sizeHint().height());
  connect(finder_, &QPushButton::clicked, this, &FolderPane::openInFileManager);
  finderColumn->addWidget(finder_);
  column->addWidget(finderBlock_);

  connect(&browser, &LibraryBrowserModel::stateChanged, this, &FolderPane::refresh);
  connect(&browser, &LibraryBrowserModel::resultsChanged, this, &FolderPane::refresh);
  // Besides the browser's signals, the pane follows the mounted disks, the settings, the event,
  // the scans and the sleeping disks, because the context its rows are made from depends on them.
  ClipViews::watch(browsing_.clips(), this, [this] { refresh(); });
  refresh();
}

void FolderPane::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Theme::panel());
  // The last pixel column, 219 in a pane 220 wide, carries the border.
  p.fillRect(QRect(width() - 1, 0, 1, height()), Theme::border());
}

void FolderPane::refresh() {
  const LibraryFolders::PaneContext context = browsing_.context();
  // Asked again at every keystroke and every result: the rows are only made anew when they change.
  QList<LibraryFolders::TreeRow> wanted = LibraryFolders::paneRows(browsing_.state(), context);
  // Keeping the buttons when nothing changed also keeps the keyboard focus and a press in
  // progress. The test on the sizes makes sure that there is one button for each row shown.
  if (wanted != shownRows_ || rows_.size() != wanted.size()) {
    for (QPushButton* b : rows_) {
      tree_->removeWidget(b);
      // A refresh can start from the click of one of these buttons, by way of `go`. Deleting it on
      // the spot would destroy it inside its own signal.
      b->deleteLater();
    }
    rows_.clear();
    shownRows_ = std::move(wanted);
    makeRows();
  }
  // Needed even when the rows were kept: the file manager button and the notice depend on other
  // parts of the state.
  finishRefresh(context);
}

void FolderPane::makeRows() {
  int at = 0;
  for (const LibraryFolders::TreeRow& row : std::as_const(shownRows_)) {
    auto* b = new TreeRowButton(row, tree_->parentWidget());
    // Copied into the handler, because `shownRows_` is replaced at the next change of rows and a
    // reference into it would dangle.
    const LibraryFolders::Target target = row.target;
    connect(b, &QPushButton::clicked, this, [this, target] { browsing_.go(target); });
    tree_->insertWidget(at++, b);
    rows_ << b;
  }
}

// Brings the notice in line with `askFolderDisk`: a name without a box opens one, and a box
// without a name is closed. In the other two cases nothing is done, so repeated refreshes do not
// stack boxes.
void FolderPane::finishRefresh(const LibraryFolders::PaneContext& context) {
  finderBlock_->setVisible(LibraryFolders::finderDisk(browsing_.state(), context).has_value());

  const std::optional<QString> ask = browsing_.state().askFolderDisk;
  if (ask && !alert_) {
    // The disk's name as it is written, in the title bar too.
    const QString title = QStringLiteral("Branche « ") + ShownName::of(*ask) + QStringLiteral(" »");
    alert_ = new QMessageBox(QMessageBox::NoIcon, title, title, QMessageBox::NoButton, this);
    alert_->setObjectName(QStringLiteral("folderDiskAlert"));
    alert_->setInformativeText(QStringLiteral("Ce dossier est sur ce disque, qui est débranché."));
    alert_->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    connect(alert_, &QMessageBox::finished, this, [this] {
      // The pointer is cleared before the state is changed. The refresh that follows then finds
      // neither a name nor a box and does nothing; in the other order it would find the box still
      // there and close it again.
      if (alert_) std::exchange(alert_, nullptr)->deleteLater();
      browsing_.browser().change([](LibraryState& s) { s.askFolderDisk.reset(); });
    });
    // Unlike `exec`, this returns at once, so the refresh is not held while the box is on screen.
    alert_->open();
  } else if (!ask && alert_) {
    QMessageBox* box = std::exchange(alert_, nullptr);
    // Closing a dialog emits `finished`. Cutting the connection first keeps the handler above from
    // changing the state again in the middle of this refresh.
    box->disconnect(this);
    box->close();
    box->deleteLater();
  }
}

// Opens the current folder when its disk has a root, and otherwise asks for the disk. The disk is
// looked up again at the click, as it may have changed since the button was shown.
void FolderPane::openInFileManager() {
  const LibraryFolders::PaneContext context = browsing_.context();
  const std::optional<VolumeRecord> disk = LibraryFolders::finderDisk(browsing_.state(), context);
  if (!disk) return;
  const std::optional<QString> root = ClipViews::rootOf(browsing_.clips(), disk->uuid);
  if (root) {
    const QString folder = browsing_.state().filters.folder.value_or(QString());
    // The slash is added only when the root lacks one: "/" and "Rushes" give "/Rushes", "/mnt/A"
    // and "Rushes" give "/mnt/A/Rushes". Without a folder filter the disk's root itself is opened.
    browsing_.clips().services.open(root->endsWith(u'/') ? *root + folder : *root + u'/' + folder);
    return;
  }
  const QString name = LibraryFolders::shownName(*disk);
  // No box is opened here. The name goes into the state, and `finishRefresh` shows the notice when
  // the change comes back.
  browsing_.browser().change([&](LibraryState& s) { s.askFolderDisk = name; });
}

// --- FolderBreadcrumb

FolderBreadcrumb::FolderBreadcrumb(LibraryBrowserModel& browser, const ClipParts& clips, QWidget* parent)
    : QWidget(parent), browsing_(browser, clips) {
  setObjectName(QStringLiteral("folderBreadcrumb"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  back_ = new QToolButton(this);
  back_->setObjectName(QStringLiteral("parentFolder"));
  back_->setAutoRaise(true);
  back_->setIcon(Icons::icon(QStringLiteral("chevron.left")));
  back_->setIconSize(QSize(13, 13));
  helpAide(back_, QStringLiteral("Dossier parent"));
  // The parent is worked out at the click from the state of that moment; where there is none,
  // nothing happens.
  connect(back_, &QToolButton::clicked, this, [this] {
    const auto disks = browsing_.eventDisks();
    if (const auto target = LibraryFolders::parent(browsing_.state(), disks.has_value())) browsing_.go(*target);
  });
  row->addWidget(back_);
  // The crumbs go between the back button, at index 0, and this stretch, which is why `refresh`
  // starts inserting at 1.
  row->addStretch(1);
  connect(&browser, &LibraryBrowserModel::stateChanged, this, &FolderBreadcrumb::refresh);
  connect(&browser, &LibraryBrowserModel::resultsChanged, this, &FolderBreadcrumb::refresh);
  refresh();
}

void FolderBreadcrumb::refresh() {
  auto* row = static_cast<QHBoxLayout*>(layout());
  // `parts_` holds chevrons and links, `crumbs_` the links alone, and `names_` the full name for
  // each link at the same index. The three are emptied and filled together, since `fit` pairs them
  // by index.
  for (QWidget* w : parts_) {
    row->removeWidget(w);
    w->deleteLater();
  }
  parts_.clear();
  crumbs_.clear();
  names_.clear();
  const bool eventMode = browsing_.eventDisks().has_value();
  const LibraryFolders::Breadcrumb b =
      LibraryFolders::breadcrumb(browsing_.state(), eventMode, browsing_.browser().offeredVolumes());
  back_->setEnabled(b.back.has_value());
  int at = 1;
  const auto addCrumb = [&](const LibraryFolders::Crumb& c) {
    if (c.chevronBefore) {
      auto* chevron = symbolLabel(QStringLiteral("chevron.right"), 10, Theme::secondary(), this);
      row->insertWidget(at++, chevron);
      parts_ << chevron;
    }
    auto* link = new QPushButton(MenuText::literal(c.text), this);
    link->setObjectName(QStringLiteral("crumb"));
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setFont(Theme::font(13, c.bold ? QFont::Bold : QFont::Normal));
    link->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; border: none; padding: 0; }").arg(Theme::css(Theme::accent())));
    const LibraryFolders::Target target = c.target;
    connect(link, &QPushButton::clicked, this, [this, target] { browsing_.go(target); });
    row->insertWidget(at++, link);
    parts_ << link;
    crumbs_ << link;
    // The button's own text passes through `MenuText::literal` and may be shortened, so the full
    // name is kept apart for measuring and for the tooltip.
    names_ << c.text;
  };
  if (b.disk) addCrumb(*b.disk);
  for (const LibraryFolders::Crumb& c : b.parts) addCrumb(c);
  fit();
}

void FolderBreadcrumb::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fit();
}

// `fit` leaves the names whole while the widget is hidden, so they have to be fitted once it
// appears, even at an unchanged size.
void FolderBreadcrumb::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  fit();
}

// Shortens the crumbs to the width at hand. It starts from the full names each time, so names
// elided in a narrow window come back whole when it widens.
void FolderBreadcrumb::fit() {
  if (crumbs_.isEmpty()) return;
  if (!isVisible()) {
    // Not laid out: whole texts until it is.
    for (int i = 0; i < crumbs_.size(); ++i) crumbs_[i]->setText(MenuText::literal(names_[i]));
    return;
  }
  const int spacing = layout()->spacing();
  // One gap for each part, as the back button stands before them. A width of 400, a button of 24,
  // a spacing of 6 and three parts leave 400 - 24 - 18 = 358.
  int room = width() - back_->sizeHint().width() - spacing * int(parts_.size());
  // The links are the only push buttons among the parts, so this takes off the chevrons, which are
  // never shortened.
  for (QWidget* w : parts_)
    if (!qobject_cast<QPushButton*>(w)) room -= w->sizeHint().width();
  const int n = int(crumbs_.size());
  QList<int> whole;
  int others = 0;
  for (int i = 0; i < n; ++i) {
    whole << crumbs_[i]->fontMetrics().horizontalAdvance(names_[i]);
    if (i < n - 1) others += whole[i];
  }
  // The chrome of a crumb around its text.
  const int chrome = std::max(0, crumbs_[0]->sizeHint().width() -
                                     crumbs_[0]->fontMetrics().horizontalAdvance(MenuText::shown(crumbs_[0]->text())));
  // The padding measured on the first crumb is used for all of them, as they share one style. From
  // here on, `room` is for text alone.
  room -= chrome * n;
  QList<int> allowed = whole;
  if (others + whole[n - 1] > room) {
    // The current folder keeps what the others leave it, at least a third; the others share the rest, the short
    // ones whole.
    allowed[n - 1] = std::max(room - others, room / 3);
    // For widths 50, 200 and 120 in a room of 300, the last crumb gets max(300 - 250, 100) = 100
    // and leaves 200. The `min` matters when a third is more than the last name needs: the surplus
    // then goes to the others.
    int rest = room - std::min(allowed[n - 1], whole[n - 1]);
    QList<int> order;
    for (int i = 0; i < n - 1; ++i) order << i;
    // Shortest first, so that what a short name does not use passes to the longer ones.
    std::sort(order.begin(), order.end(), [&](int a, int b) { return whole[a] < whole[b]; });
    for (int k = 0; k < order.size(); ++k) {
      const int i = order[k];
      // An equal share among the crumbs still to serve. Continuing the example with 200 left, the
      // name of 50 takes 50 out of a share of 100, and the name of 200 then gets the remaining
      // 150. The lower bound of 0 covers a room already used up.
      allowed[i] = std::min(whole[i], std::max(0, rest / int(order.size() - k)));
      rest -= allowed[i];
    }
  }
  for (int i = 0; i < n; ++i) {
    // Whole when it fits: the eliding measure rounds differently from the advance.
    const QString shown = allowed[i] >= whole[i] ? names_[i]
                                                 : crumbs_[i]->fontMetrics().elidedText(names_[i], Qt::ElideMiddle,
                                                                                        std::max(0, allowed[i]));
    if (crumbs_[i]->text() != MenuText::literal(shown)) crumbs_[i]->setText(MenuText::literal(shown));
    // The full name is offered as a tooltip only where the text was shortened; a whole name clears
    // an older tooltip.
    crumbs_[i]->setToolTip(shown == names_[i] ? QString() : names_[i]);
  }
}

// --- FolderTiles

FolderTiles::FolderTiles(LibraryBrowserModel& browser, const ClipParts& clips, QWidget* parent)
    : QWidget(parent), browsing_(browser, clips) {
  setObjectName(QStringLiteral("folderTiles"));
  // `refresh` takes the layout for a `FlowRow` and replaces it, so one has to be in place before
  // the first call.
  new FlowRow(12, this);
  connect(&browser, &LibraryBrowserModel::stateChanged, this, &FolderTiles::refresh);
  connect(&browser, &LibraryBrowserModel::resultsChanged, this, &FolderTiles::refresh);
  refresh();
}

void FolderTiles::refresh() {
  const LibraryState& s = browsing_.state();
  // Skips the work when folders and form are unchanged. The last test compares two truths, that
  // there are tiles and that there are folders, so tiles are still made if the lists agree but the
  // buttons are missing.
  if (s.folders == shown_ && s.grid == grid_ && !tiles_.isEmpty() == !s.folders.isEmpty()) return;
  shown_ = s.folders;
  grid_ = s.grid;
  auto* flow = static_cast<FlowRow*>(layout());
  // The tiles are released one by one because deleting a layout does not delete its widgets. They
  // are deleted later, as the click on one of them may have led here.
  for (QWidget* t : tiles_) {
    flow->removeWidget(t);
    t->deleteLater();
  }
  tiles_.clear();
  // Tiles are 12 apart in the grid; chips flow 8 apart above the list.
  delete flow;
  // A widget has one layout at a time, so the new one can be installed only after the old one is
  // gone.
  flow = new FlowRow(grid_ ? 12 : 8, this);
  const bool eventMode = browsing_.eventDisks().has_value();
  for (const AppDatabase::Folder& f : shown_) {
    QPushButton* b = nullptr;
    if (grid_) {
      b = new FolderTile(f, this);
    } else {
      b = new QPushButton(Icons::icon(QStringLiteral("folder.fill"), Theme::accent()), MenuText::literal(f.name), this);
      b->setObjectName(QStringLiteral("folderChip"));
      b->setFont(Theme::font(12));
      b->setStyleSheet(
          QStringLiteral("QPushButton { background: %1; border: none; border-radius: 12px; padding: 5px 10px; }")
              .arg(Theme::css(Theme::tile())));
    }
    // The handler keeps its own copy of the name, since `shown_` is replaced at the next change.
    // The target is worked out at the click, and without one the click does nothing.
    const QString name = f.name;
    connect(b, &QPushButton::clicked, this, [this, name, eventMode] {
      if (const auto target = LibraryFolders::enter(browsing_.state(), eventMode, name)) browsing_.go(*target);
    });
    flow->addWidget(b);
    tiles_ << b;
  }
}
