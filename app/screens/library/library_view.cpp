/*
 * Builds the library screen and keeps its widgets in step with the browser model's state. Controls
 * do not update each other: a click or an edit changes the LibraryState through
 * browser().change(), and stateChanged leads to refresh(), which sets the widgets from the state.
 * placePanes() then decides which side panes fit, and runs again on each resize. The constructor
 * creates the widgets, connects the signals, calls begin() on the browser and only then refreshes
 * and lets LibraryPanes fill the slots; the destructor calls end().
 */
#include "app/screens/library/library_view.h"

#include "app/library/library_folders.h"
#include "app/library/library_texts.h"
#include "app/model/library_browser_model.h"
#include "app/model/library_model.h"
#include "app/screens/import/screen_widgets.h"
#include "app/screens/library/library_bars.h"
#include "app/screens/library/library_panes.h"
#include "app/screens/library/library_results.h"
#include "app/screens/shell/elided_label.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/theme.h"
#include "common/french_counts.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A bare container whose layout has no margins or spacing, so what is placed in it later fills it
// to the edges.
QWidget* slotWidget(QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  return w;
}

// One button of a two-way switch. The text is used only when there is no symbol; callers with a
// symbol set an accessible name instead. The button is checkable, and the caller's QButtonGroup,
// exclusive by default, keeps one of the pair checked.
QToolButton* segment(const QString& text, const QString& symbol, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setCheckable(true);
  b->setAutoRaise(false);
  if (!symbol.isEmpty()) {
    b->setIcon(Icons::icon(symbol));
    b->setIconSize(QSize(16, 16));
  } else {
    b->setText(text);
  }
  return b;
}

// The filled circle with its cross in two colours: white on black at 60 %, seen on the dark pane and on a picture.
QIcon closeIcon(qreal ratio) {
  constexpr int side = 18;
  constexpr int cross = 9;
  // Sized in device pixels but drawn in logical ones: at a ratio of 2 the pixmap is 36 pixels
  // wide, while the painter still works on a side of 18. The ratio must be set before the painter
  // is opened on the pixmap.
  QPixmap pixmap(QSize(side, side) * ratio);
  pixmap.setDevicePixelRatio(ratio);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 153));
  p.drawEllipse(QRectF(0, 0, side, side));
  // Centres the cross: (18 - 9) / 2.0 puts it at 4.5; an integer division would shift it by half a
  // unit.
  p.drawPixmap(QPointF((side - cross) / 2.0, (side - cross) / 2.0),
               Icons::pixmap(QStringLiteral("xmark"), cross, Qt::white, ratio));
  return QIcon(pixmap);
}

}  // namespace

LibraryView::LibraryView(const LibraryParts& parts, QWidget* parent) : QWidget(parent), parts_(parts) {
  setObjectName(QStringLiteral("libraryView"));
  // Takes Space after a click on its background, but is no Tab stop of its own: its controls are.
  setFocusPolicy(Qt::ClickFocus);
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(0);

  folderSlot_ = slotWidget(this);
  folderSlot_->setObjectName(QStringLiteral("folderPaneSlot"));
  row_->addWidget(folderSlot_);

  centre_ = new QWidget(this);
  auto* column = new QVBoxLayout(centre_);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(14);
  // The centre alone has a stretch factor, so it takes the width that the two side panes leave.
  row_->addWidget(centre_, 1);
  buildHeader(column);

  search_ = new QLineEdit(centre_);
  search_->setObjectName(QStringLiteral("librarySearch"));
  search_->setAccessibleName(QStringLiteral("Rechercher"));
  search_->setClearButtonEnabled(true);
  search_->setMinimumHeight(30);
  column->addWidget(search_);
  // textEdited fires for the user's typing only, so the setText() in refresh() does not come back
  // here as a new change.
  connect(search_, &QLineEdit::textEdited, this,
          [this](const QString& text) { browser().change([&](LibraryState& s) { s.text = text; }); });

  filterBar_ = new LibraryFilterBar(parts_.browser, parts_.settings, parts_.teamConfigured, centre_);
  column->addWidget(filterBar_);
  diskBar_ = new LibraryDiskBar(parts_.browser, centre_);
  column->addWidget(diskBar_);
  breadcrumbSlot_ = slotWidget(centre_);
  breadcrumbSlot_->setObjectName(QStringLiteral("breadcrumbSlot"));
  column->addWidget(breadcrumbSlot_);
  folderTilesSlot_ = slotWidget(centre_);
  folderTilesSlot_->setObjectName(QStringLiteral("folderTilesSlot"));
  column->addWidget(folderTilesSlot_);

  // Holds two pages, the results and the empty message; refresh() picks one.
  area_ = new QStackedWidget(centre_);
  results_ = new LibraryResults(parts_, area_);
  area_->addWidget(results_);
  empty_ = new QWidget(area_);
  auto* emptyColumn = new QVBoxLayout(empty_);
  emptyColumn->addStretch(1);
  auto* glass = new QLabel(empty_);
  glass->setPixmap(Icons::pixmap(QStringLiteral("magnifyingglass"), 30, Theme::secondary(), devicePixelRatioF()));
  glass->setAlignment(Qt::AlignCenter);
  emptyColumn->addWidget(glass);
  emptyColumn->addSpacing(8);
  emptyText_ = new QLabel(empty_);
  emptyText_->setObjectName(QStringLiteral("libraryEmpty"));
  emptyText_->setAlignment(Qt::AlignCenter);
  emptyText_->setWordWrap(true);
  emptyText_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(Theme::secondary())));
  emptyColumn->addWidget(emptyText_);
  emptyColumn->addStretch(1);
  area_->addWidget(empty_);
  column->addWidget(area_, 1);

  detailArea_ = new QWidget(this);
  detailArea_->setObjectName(QStringLiteral("detailArea"));
  auto* detailLayout = new QVBoxLayout(detailArea_);
  detailLayout->setContentsMargins(0, 0, 0, 0);
  detailSlot_ = slotWidget(detailArea_);
  detailSlot_->setObjectName(QStringLiteral("detailPaneSlot"));
  detailLayout->addWidget(detailSlot_);
  // Child of the pane but in no layout, so it can lie over the pane's content; placeCloseButton()
  // sets its position.
  closeDetail_ = new QToolButton(detailArea_);
  closeDetail_->setObjectName(QStringLiteral("closeDetail"));
  closeDetail_->setAutoRaise(true);
  closeDetail_->setIcon(closeIcon(devicePixelRatioF()));
  closeDetail_->setIconSize(QSize(18, 18));
  closeDetail_->setFixedSize(closeDetail_->sizeHint());  // a child outside the layouts keeps no size of its own
  helpAide(closeDetail_, QStringLiteral("Fermer la fiche"));
  // The detail pane is shown only while there are selected rows, so clearing the selection is what
  // closes it.
  connect(closeDetail_, &QToolButton::clicked, this,
          [this] { browser().change([](LibraryState& s) { s.selection.clear(); }); });
  row_->addWidget(detailArea_);
  // The layout can resize this pane without a resize of the whole view, so eventFilter() watches
  // it to keep the button in its corner.
  detailArea_->installEventFilter(this);

  connect(&browser(), &LibraryBrowserModel::stateChanged, this, &LibraryView::refresh);
  connect(&browser(), &LibraryBrowserModel::libraryVolumeChanged, this, &LibraryView::takeOpenRequest);
  connect(&parts_.library, &LibraryModel::eventChanged, this, &LibraryView::refresh);
  // Takes the keyboard focus to this view, so that a following Space reaches keyPressEvent().
  connect(results_, &LibraryResults::activated, this, [this] { setFocus(); });

  // Comes after the connections and after all widgets exist, because a signal sent from here on
  // runs refresh(), which uses nearly all of them.
  browser().begin();
  // A request set before this view existed was signalled with nobody here to hear it, so it is
  // looked for once by hand.
  takeOpenRequest();
  // Called directly so that the first display does not depend on a signal having been sent.
  refresh();
  LibraryPanes::place(*this);
}

// Pairs with begin() in the constructor. The child widgets still exist at this point, as QWidget's
// destructor deletes them after this body.
LibraryView::~LibraryView() { browser().end(); }

// Adds the title row and the counts row to the column. It sets no state-dependent text, visibility
// or checked button; refresh() does that.
void LibraryView::buildHeader(QVBoxLayout* column) {
  auto* titleRow = new QHBoxLayout();
  titleRow->setSpacing(8);
  // A long folder name is shortened in its middle, never cut.
  title_ = new ElidedLabel(QStringLiteral("Rechercher"), Qt::ElideMiddle, centre_);
  title_->setObjectName(QStringLiteral("libraryTitle"));
  QFont tf = title_->font();
  tf.setPixelSize(24);
  tf.setBold(true);
  title_->setFont(tf);
  title_->setMinimumWidth(60);
  // With an ignored width hint, a long title does not widen the window; the label takes what the
  // row leaves, down to its minimum of 60.
  title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  titleRow->addWidget(title_, 1);

  scopeSwitch_ = new QWidget(centre_);
  auto* scopeRow = new QHBoxLayout(scopeSwitch_);
  scopeRow->setContentsMargins(0, 0, 0, 0);
  scopeRow->setSpacing(0);
  tournage_ = segment(QStringLiteral("Tournage"), {}, scopeSwitch_);
  whole_ = segment(QStringLiteral("Toute la bibliothèque"), {}, scopeSwitch_);
  auto* scopeGroup = new QButtonGroup(scopeSwitch_);
  scopeGroup->addButton(tournage_);
  scopeGroup->addButton(whole_);
  scopeRow->addWidget(tournage_);
  scopeRow->addWidget(whole_);
  helpAide(scopeSwitch_, QStringLiteral("Tournage : seulement les disques et les fichiers du tournage. Toute la "
                                        "bibliothèque : tous les disques."));
  // clicked, not toggled: the setChecked() calls in refresh() do not emit it, so showing the state
  // never writes it back.
  connect(tournage_, &QToolButton::clicked, this,
          [this] { browser().change([](LibraryState& s) { s.wholeLibrary = false; }); });
  connect(whole_, &QToolButton::clicked, this,
          [this] { browser().change([](LibraryState& s) { s.wholeLibrary = true; }); });
  titleRow->addWidget(scopeSwitch_);

  folderToggle_ = new QToolButton(centre_);
  folderToggle_->setObjectName(QStringLiteral("folderPaneButton"));
  folderToggle_->setIcon(Icons::icon(QStringLiteral("sidebar.left")));
  folderToggle_->setIconSize(QSize(16, 16));
  folderToggle_->setAutoRaise(true);
  // Flips the wish only. Whether the pane really shows also depends on the width and the detail
  // pane, as placePanes() works out.
  connect(folderToggle_, &QToolButton::clicked, this,
          [this] { browser().change([](LibraryState& s) { s.showFolders = !s.showFolders; }); });
  titleRow->addWidget(folderToggle_);

  auto* viewSwitch = new QWidget(centre_);
  auto* viewRow = new QHBoxLayout(viewSwitch);
  viewRow->setContentsMargins(0, 0, 0, 0);
  viewRow->setSpacing(0);
  gridButton_ = segment({}, QStringLiteral("square.grid.2x2"), viewSwitch);
  gridButton_->setObjectName(QStringLiteral("gridButton"));
  gridButton_->setAccessibleName(QStringLiteral("Vignettes"));
  listButton_ = segment({}, QStringLiteral("list.bullet"), viewSwitch);
  listButton_->setObjectName(QStringLiteral("listButton"));
  listButton_->setAccessibleName(QStringLiteral("Liste"));
  auto* viewGroup = new QButtonGroup(viewSwitch);
  viewGroup->addButton(gridButton_);
  viewGroup->addButton(listButton_);
  viewRow->addWidget(gridButton_);
  viewRow->addWidget(listButton_);
  connect(gridButton_, &QToolButton::clicked, this,
          [this] { browser().change([](LibraryState& s) { s.grid = true; }); });
  connect(listButton_, &QToolButton::clicked, this,
          [this] { browser().change([](LibraryState& s) { s.grid = false; }); });
  titleRow->addWidget(viewSwitch);
  column->addLayout(titleRow);

  auto* countsRow = new QHBoxLayout();
  countsRow->setSpacing(10);
  counts_ = ScreenWidgets::label({}, 12, QFont::Normal, Theme::secondary(), centre_);
  counts_->setObjectName(QStringLiteral("browsingCounts"));
  totals_ = ScreenWidgets::elidedLabel({}, 12, QFont::Normal, Theme::secondary(), Qt::ElideRight, centre_);
  totals_->setObjectName(QStringLiteral("libraryTotals"));
  resultsText_ = ScreenWidgets::label({}, 12, QFont::Normal, Theme::secondary(), centre_);
  resultsText_->setObjectName(QStringLiteral("resultsCount"));
  sort_ = new QComboBox(centre_);
  sort_->setObjectName(QStringLiteral("sortPicker"));
  sort_->setAccessibleName(QStringLiteral("Trier par"));
  // The position in this list is the value stored in LibraryState::sort and read back by
  // refresh(), so the order of the items must match what the rest of the program takes each number
  // to mean.
  sort_->addItems({QStringLiteral("Plus récents"), QStringLiteral("Plus lourds"), QStringLiteral("Nom")});
  // activated fires on the user's choice only, unlike currentIndexChanged, which setCurrentIndex()
  // in refresh() would also trigger.
  connect(sort_, &QComboBox::activated, this,
          [this](int index) { browser().change([index](LibraryState& s) { s.sort = index; }); });
  countsRow->addWidget(counts_);
  countsRow->addWidget(totals_, 1);
  countsRow->addSpacing(8);
  // The room left, while browsing or without totals, goes between the texts, not into the sort picker.
  countsRow->addStretch(1);
  countsRow->addWidget(resultsText_);
  countsRow->addWidget(sort_);
  column->addLayout(countsRow);
}

// Asks the widget rather than the state, so it is also false while the view itself or its window
// is hidden, even if the pane is wanted.
bool LibraryView::foldersShownNow() const { return folderSlot_->isVisible(); }

// Called at the end of refresh() and on every resize, since the result depends on the state and
// the width alike. LibraryLayout takes both decisions from the same three values: width, wish and
// whether a detail pane is needed.
void LibraryView::placePanes() {
  const LibraryState& s = browser().state();
  const int w = width();
  // Counts the selected rows, not the selected identities, so what matters is what the state
  // returns as rows.
  const bool detail = !s.selectedRows().isEmpty();
  const bool folders = LibraryLayout::foldersShown(w, s.showFolders, detail);
  foldersHidden_ = LibraryLayout::foldersHidden(w, s.showFolders, detail);
  folderSlot_->setVisible(folders);
  detailArea_->setVisible(detail);
  detailArea_->setFixedWidth(LibraryLayout::detailWidth(w));
  placeCloseButton();
  // The button follows what the screen publishes: disabled while the pane does not fit.
  folderToggle_->setEnabled(!foldersHidden_);
  helpAide(folderToggle_,
           s.showFolders ? QStringLiteral("Masquer les dossiers") : QStringLiteral("Afficher les dossiers"));
}

void LibraryView::refresh() {
  // A state change made while the widgets are being set would enter here again; the inner call
  // returns at once and the outer one goes on.
  if (refreshing_) return;
  refreshing_ = true;
  const LibraryState& s = browser().state();
  const auto bytes = &FrenchCounts::bytes;
  const bool browsing = s.browsing();

  // browsingTitle_ is an optional callback; calling an empty std::function would throw, hence the
  // fallback title.
  title_->setText(LibraryTexts::title(s, browsingTitle_ ? browsingTitle_() : QStringLiteral("Rechercher")));
  scopeSwitch_->setVisible(parts_.library.event().has_value());
  tournage_->setChecked(!s.wholeLibrary);
  whole_->setChecked(s.wholeLibrary);
  gridButton_->setChecked(s.grid);
  listButton_->setChecked(!s.grid);

  counts_->setVisible(browsing);
  counts_->setText(LibraryTexts::browsingCounts(s, bytes));
  const std::optional<QString> totals = LibraryTexts::libraryTotals(s);
  totals_->setVisible(!browsing && totals.has_value());
  totals_->setText(totals.value_or(QString()));
  resultsText_->setVisible(!browsing);
  resultsText_->setText(LibraryTexts::results(s, bytes));
  sort_->setCurrentIndex(s.sort);

  // Setting the text moves the cursor to the end, which would disturb someone typing in the middle
  // of a word. While typing, both texts are already equal and the field is left alone.
  if (search_->text() != s.text) search_->setText(s.text);
  search_->setPlaceholderText(LibraryTexts::placeholder(s));
  filterBar_->setVisible(!browsing);
  // Skipped while browsing, when the bar is hidden; the first refresh after browsing brings it up
  // to date.
  if (!browsing) filterBar_->refresh();
  diskBar_->refresh();
  breadcrumbSlot_->setVisible(s.filters.folder.has_value());
  folderTilesSlot_->setVisible(browsing && !s.folders.isEmpty());

  // Folders count as content only while browsing: a search with no rows shows the empty message
  // even if the state still holds folders.
  const bool any = !s.rows.isEmpty() || (browsing && !s.folders.isEmpty());
  // The cast gives both branches the common type QWidget*, which the conditional operator needs.
  area_->setCurrentWidget(any ? static_cast<QWidget*>(results_) : empty_);
  emptyText_->setText(LibraryTexts::emptyMessage(s));
  results_->refresh();
  placePanes();
  // Cleared before the signal, so that a listener of refreshed() which changes the state gets a
  // full refresh.
  refreshing_ = false;
  emit refreshed();
}

void LibraryView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placePanes();
}

bool LibraryView::eventFilter(QObject* watched, QEvent* event) {
  // Only reacts to the resize and does not consume it; the event goes on to the pane.
  if (watched == detailArea_ && event->type() == QEvent::Resize) placeCloseButton();
  return QWidget::eventFilter(watched, event);
}

void LibraryView::placeCloseButton() {
  // At the pane's top-trailing corner, clear of its scroll bar.
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, detailArea_);
  // With a pane 300 wide, a scroll bar of 14 and a button of 24, x is 300 - 14 - 24 - 8 = 254. On
  // a very narrow pane the sum would be negative, and 0 keeps the button's left edge inside.
  closeDetail_->move(std::max(0, detailArea_->width() - bar - closeDetail_->width() - 8), 8);
  // Content added to the slot later could otherwise lie above the button and take its clicks.
  closeDetail_->raise();
}

// Returns whether the lightbox was opened, so that the key handler knows if the key was used. It
// does nothing when one is already open, when nothing is selected or when the selected result is
// not among the rows.
bool LibraryView::openLightboxOnSelection() {
  const LibraryState& s = browser().state();
  if (s.lightbox || s.selection.isEmpty()) return false;
  // The selection is an unordered set: with several results selected, which one opens is not
  // defined. The lightbox stores a row index, not the identity.
  const std::optional<int> at = s.indexOf(*s.selection.begin());
  if (!at) return false;
  browser().change([at](LibraryState& st) { st.lightbox = at; });
  return true;
}

void LibraryView::keyPressEvent(QKeyEvent* event) {
  // Space with a modifier, or with nothing to open, goes on to QWidget, which ignores it and so
  // leaves it to the parent.
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && openLightboxOnSelection()) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Opens the folder pane at the top of the requested volume, as no folder inside it is given. It
// runs from the constructor and again each time libraryVolumeChanged is emitted.
void LibraryView::takeOpenRequest() {
  // Held as a local value, so it remains usable while the browser's state changes and its request
  // is cleared.
  const std::optional<QString> uuid = browser().libraryVolume();
  if (!uuid) return;
  browser().change([&](LibraryState& s) {
    s.showFolders = true;
    LibraryFolders::openFolder(s, *uuid, std::nullopt);
  });
  // Clears the request once it is served, or the next view built would open the same volume again.
  // If this signals a change in turn, the check for an empty request above ends it.
  browser().setLibraryVolume(std::nullopt);
}
