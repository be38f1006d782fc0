/*
 * Shows the clips of the running event as a grid, with its folders, search, filter, backup counts
 * and the chosen clip's detail around it. Changes of folder, search text, library or cards go
 * through reloadIfNeeded, which asks the loader for clips while the screen is visible; loaded
 * stores the rows and marks and calls refresh, which redraws all parts from that state. The filter
 * works on the rows already loaded and needs no new read. Changes of size or of the chosen clip
 * just ask redraw_ for a new pass.
 */
#include "app/screens/event/shot_list_view.h"

#include "app/event/clips_loader.h"
#include "app/event/triage_marks.h"
#include "app/model/thumbnails_model.h"
#include "app/model/library_model.h"
#include "app/model/window_model.h"
#include "app/screens/event/clip_screen_frame.h"
#include "app/screens/event/clip_tiles.h"
#include "app/screens/library/clip_detail_view.h"
#include "app/screens/library/library_thumbnails.h"
#include "app/screens/shell/clear_layout.h"
#include "app/screens/shell/colour_dot.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/flow_row.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/section_label.h"
#include "app/screens/shell/theme.h"
#include "app/screens/shell/theme_sheets.h"
#include "core/database/app_database.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

const char* const presenceNames[3] = {"Travail", "Sauvegarde", "Archive"};

// The folder as the list names it: the card folder alone, photos called so.
QString folderName(const QString& id) {
  // "7-PHOTOS/BRUTES/J1" becomes "Photos · J1" and "2-RUSHS/CARTE_A" becomes "CARTE_A"; a name
  // with neither part stays whole.
  QString name = id;
  name.replace(QStringLiteral("7-PHOTOS/BRUTES/"), QStringLiteral("Photos · "));
  name.remove(QStringLiteral("2-RUSHS/"));
  return name;
}

}  // namespace

ShotListView::ShotListView(const EventParts& parts, ClipParts clips, TriageMarks* marks, QWidget* parent)
    : QWidget(parent),
      parts_(parts),
      clips_(std::move(clips)),

      loader_(new ClipsLoader(this)),
      redraw_(this, [this] { refresh(); }) {
  // Made before build, because buildGrid hands it to the tile delegate. The lambda turns a row
  // into a file path on its disk, and gives nothing when no root is found for that volume.
  thumbnails_ = new LibraryThumbnails(
      clips_.thumbnails.generator(),
      [this](const FileRow& r) -> std::optional<QString> {
        const auto root = ClipViews::rootOf(clips_, r.file.volumeUUID);
        return root ? EventVantel::fileOn(*root, r.file.relativePath) : std::nullopt;
      },
      this);
  build();
  connect(loader_, &ClipsLoader::loaded, this, &ShotListView::loaded);
  // The viewport is the connection's context, so the link ends when the viewport goes. build must
  // have run by now, as it creates grid_.
  connect(thumbnails_, &LibraryThumbnails::changed, grid_->viewport(), [this] { grid_->viewport()->update(); });
  connect(&parts_.library, &LibraryModel::indexVersionChanged, this, &ShotListView::reloadIfNeeded);
  connect(&parts_.library, &LibraryModel::eventChanged, this, [this] {
    reloadIfNeeded();
    redraw_.request();
  });
  connect(&parts_.events, &EventController::changed, this, [this] {
    reloadIfNeeded();
    redraw_.request();
  });
  connect(&parts_.events, &EventController::foldersChanged, this, [this] { redraw_.request(); });
  // marks may be null. The load key does not cover the star and reject marks, so a forced read is
  // needed to pick them up.
  if (marks) connect(marks, &TriageMarks::idle, this, &ShotListView::reload);
  refresh();
}

ShotListView::~ShotListView() { loader_->cancel(); }

// The position in this list is the filter's number: it serves as button id, as menu index and as
// the case in filtered(), so the order has to change in all of them together.
const QStringList& ShotListView::filterTexts() {
  static const QStringList texts{QStringLiteral("Tout"), QStringLiteral("Pas encore sur Sauvegarde"),
                                 QStringLiteral("Sélection ★"), QStringLiteral("Écartés")};
  return texts;
}

void ShotListView::build() {
  const ClipScreenFrame frame = clipScreenFrame(this, 271);
  content_ = frame.content;
  folderColumn_ = frame.pane;
  folderColumn_->setObjectName(QStringLiteral("folders"));
  buildFolderList(frame.paneBody);
  auto* column = new QVBoxLayout(frame.main);
  column->setContentsMargins(22, 20, 22, 0);
  column->setSpacing(12);
  buildHeader(column);
  buildGrid(column);
  buildDetail(frame.columns);
}

void ShotListView::buildFolderList(QWidget* pane) {
  auto* folderBox = new QHBoxLayout(pane);
  folderBox->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(pane);
  scroll->setFocusPolicy(Qt::NoFocus);  // no Tab stop: it follows the focused control
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  Theme::fill(scroll, Theme::panel());
  auto* list = new QWidget;
  Theme::fill(list, Theme::panel());
  folderList_ = new QVBoxLayout(list);
  folderList_->setContentsMargins(14, 14, 14, 14);
  folderList_->setSpacing(4);
  scroll->setWidget(list);
  folderBox->addWidget(scroll);
}

void ShotListView::buildHeader(QVBoxLayout* column) {
  QWidget* main = column->parentWidget();
  auto* header = new QVBoxLayout;
  header->setSpacing(10);
  auto* titleLine = new QHBoxLayout;
  title_ = Theme::label(QString(), {22, QFont::Bold, Theme::text(), false, true}, main);
  title_->setObjectName(QStringLiteral("title"));
  titleLine->addWidget(title_);
  titleLine->addStretch(1);
  filterButtons_ = new QButtonGroup(this);
  filterRow_ = filterSegments(filterTexts(), filterButtons_, Qt::TabFocus, main);
  connect(filterButtons_, &QButtonGroup::idClicked, this, &ShotListView::setShow);
  titleLine->addWidget(filterRow_);
  filterMenu_ = new QComboBox(main);
  filterMenu_->addItems(filterTexts());
  filterMenu_->setVisible(false);
  connect(filterMenu_, &QComboBox::activated, this, &ShotListView::setShow);
  titleLine->addWidget(filterMenu_);
  header->addLayout(titleLine);

  // The field and the triage button on one line while both fit, the button below the field otherwise.
  auto* searchRow = new QWidget(main);
  searchRow->setObjectName(QStringLiteral("searchRow"));
  auto* searchLine = new FlowRow(10, searchRow);
  search_ = new QLineEdit(searchRow);
  search_->setPlaceholderText(QStringLiteral("Chercher : nom, mot-clé, description (« concert nuit foule »)"));
  search_->setClearButtonEnabled(true);
  // 420 points at most, unless this font needs more to show the whole example; the clear button's room kept.
  search_->setFixedWidth(std::max(420, search_->fontMetrics().horizontalAdvance(search_->placeholderText()) +
                                           2 * search_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 4 + 32));
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
    query_ = text;
    reloadIfNeeded();
  });
  searchLine->addWidget(search_);
  triage_ = new QPushButton(Icons::icon(QStringLiteral("star")), QStringLiteral("Tri rapide ★ / ✕"), searchRow);
  helpAide(triage_, QStringLiteral("Un plan à la fois, en grand : S garder, X écarter, ← → pour passer."));
  connect(triage_, &QPushButton::clicked, this, [this] { parts_.window.setScreen(Screen::triage); });
  searchLine->addWidget(triage_);
  header->addWidget(searchRow);

  auto* presenceLine = new QHBoxLayout;
  presenceLine->setSpacing(16);
  // The index follows presenceNames: 0 the working disk, 1 the backup, 2 the archive.
  // refreshHeader writes to the rows by these numbers.
  for (int i = 0; i < 3; ++i) {
    presence_[i] = new QWidget(main);
    presence_[i]->setObjectName(QString::fromUtf8(presenceNames[i]));
    auto* h = new QHBoxLayout(presence_[i]);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    presenceDot_[i] = new ColourDot(Theme::secondary(), 8, QSize(8, 8), presence_[i]);
    h->addWidget(presenceDot_[i]);
    h->addWidget(Theme::label(QString::fromUtf8(presenceNames[i]), {12, QFont::DemiBold}, presence_[i]));
    presenceText_[i] = Theme::label(QString(), {12, QFont::Normal, Theme::secondary()}, presence_[i]);
    presenceText_[i]->setObjectName(QStringLiteral("count"));
    h->addWidget(presenceText_[i]);
    presenceLine->addWidget(presence_[i]);
  }
  presenceLine->addStretch(1);
  summary_ = Theme::label(QString(), {12, QFont::Normal, Theme::secondary()}, main);
  summary_->setObjectName(QStringLiteral("summary"));
  presenceLine->addWidget(summary_);
  header->addLayout(presenceLine);
  column->addLayout(header);
}

void ShotListView::buildGrid(QVBoxLayout* column) {
  QWidget* main = column->parentWidget();
  tiles_ = new ClipTiles(this);
  grid_ = new QListView(main);
  grid_->setObjectName(QStringLiteral("grid"));
  grid_->setAccessibleName(QStringLiteral("Plans"));
  grid_->setViewMode(QListView::IconMode);
  grid_->setFlow(QListView::LeftToRight);
  grid_->setWrapping(true);
  grid_->setResizeMode(QListView::Adjust);
  grid_->setMovement(QListView::Static);
  grid_->setUniformItemSizes(true);
  // Qt's own selection is off: the chosen clip is held in selected_, and refreshTiles passes its
  // position to the model.
  grid_->setSelectionMode(QAbstractItemView::NoSelection);
  grid_->setFrameShape(QFrame::NoFrame);
  grid_->setMouseTracking(true);
  Theme::clearBackground(grid_);
  delegate_ = new ShotTileDelegate(*thumbnails_, grid_);
  grid_->setItemDelegate(delegate_);
  grid_->setModel(tiles_);
  connect(grid_, &QListView::clicked, this, [this](const QModelIndex& index) {
    if (!index.isValid()) return;
    // The clip itself is kept, not its row number, because the numbers change with the filter, the
    // search and each reload.
    selected_ = tiles_->tile(index.row()).row;
    redraw_.request();
  });
  column->addWidget(grid_, 1);
  // The viewport's resize does not arrive in this widget's own resizeEvent, hence the event
  // filter.
  grid_->viewport()->installEventFilter(this);
  empty_ = Theme::label(QString(), {13, QFont::Normal, Theme::secondary(), true}, main);
  empty_->setObjectName(QStringLiteral("empty"));
  empty_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  column->addWidget(empty_, 1);
}

void ShotListView::buildDetail(QHBoxLayout* columns) {
  // Detail column.
  detailColumn_ = new QWidget(content_);
  detailColumn_->setFixedWidth(340);
  auto* detailBox = new QVBoxLayout(detailColumn_);
  detailBox->setContentsMargins(0, 0, 0, 0);
  detail_ = new ClipDetailView(clips_, detailColumn_);
  detailBox->addWidget(detail_);
  connect(detail_, &ClipDetailView::keywordsEdited, this, &ShotListView::reload);
  columns->addWidget(detailColumn_);
  detailColumn_->setVisible(false);
}

QWidget* ShotListView::presenceLine(const QString& label) const {
  for (int i = 0; i < 3; ++i)
    if (label == QString::fromUtf8(presenceNames[i])) return presence_[i];
  return nullptr;
}

// Gives the form of path that onMirror and onArchive are searched with, so both sides of each
// lookup must keep to it. With no event the stored path is returned as it is.
QString ShotListView::projectPath(const FileRow& row) const {
  const std::optional<EventRecord>& ev = parts_.library.event();
  return ev ? EventVantel::projectPath(ev->project, row.file.relativePath) : row.file.relativePath;
}

QList<FileRow> ShotListView::filtered() const {
  QList<FileRow> out;
  const QSet<QString>& onMirror = parts_.events.onMirror();
  for (const FileRow& r : rows_) {
    const QString mark = marks_.value(r.identity());
    bool keep = true;
    switch (show_) {
      case 1: keep = !onMirror.contains(projectPath(r)); break;
      case 2: keep = mark == EventVantel::kept; break;
      case 3: keep = mark == EventVantel::rejected; break;
      default: break;
    }
    if (keep) out << r;
  }
  return out;
}

void ShotListView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (parts_.library.event()) parts_.events.refreshFolders();
  loadedKey_.clear();
  reloadIfNeeded();
}

// A read still under way is dropped, and the cleared key keeps it from passing for one already
// done.
void ShotListView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  loader_->cancel();
  loadedKey_.clear();
}

// The grid's width changes with the window and with the detail column: the tiles follow it.
bool ShotListView::eventFilter(QObject* watched, QEvent* event) {
  // refreshTiles can measure the viewport before the layout has settled, for instance just after
  // the detail column opens; this resize then asks for another pass with the new width.
  if (watched == grid_->viewport() && event->type() == QEvent::Resize) redraw_.request();
  return QWidget::eventFilter(watched, event);
}

// Needed besides the viewport's resize: the 900-point limit and the filter's room depend on the
// whole width, and a grid hidden for lack of clips does not follow the window.
void ShotListView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  redraw_.request();
}

// The load's key: a change of folder, of the library, of the number of the event's cards or of the search reads
// the clips again.
void ShotListView::reloadIfNeeded() {
  if (!isVisible()) return;
  // For folder "2-RUSHS/A", index version 12, 3 cards and the search "nuit" the key is
  // "2-RUSHS/A-12-3-nuit"; for the whole project the first part is empty.
  const QString key = folder_.value_or(QString()) + QLatin1Char('-') + QString::number(parts_.library.indexVersion()) +
                      QLatin1Char('-') + QString::number(parts_.events.cards().size()) + QLatin1Char('-') + query_;
  if (key == loadedKey_) return;
  // Stored before the answer arrives, so that signals coming in meanwhile do not start the same
  // read again.
  loadedKey_ = key;
  requestEventClips(*loader_, parts_.library, folder_, query_);
}

// For changes the key cannot see, such as marks or keywords. On a hidden screen it only clears the
// key, and the read waits for the next show.
void ShotListView::reload() {
  loadedKey_.clear();
  reloadIfNeeded();
}

void ShotListView::loaded(const EventVantel::Clips& clips) {
  loadedOnce_ = true;
  rows_ = clips.rows;
  marks_ = clips.marks;
  // A chosen clip that the new rows no longer contain is let go, which closes the detail column in
  // the refresh below.
  if (selected_ && !rows_.contains(*selected_)) selected_.reset();
  refresh();
}

// The refresh shows the new folder as chosen at once; its rows follow when the loader answers. The
// selection is dropped first, so that the detail does not keep a clip of another folder.
void ShotListView::choose(const std::optional<QString>& folder) {
  folder_ = folder;
  selected_.reset();
  reloadIfNeeded();
  refresh();
}

// Called by the buttons and by the menu, and brings both to the same choice. No loop results: Qt
// emits idClicked and activated for the user's actions, not for setChecked or setCurrentIndex.
// Nothing is loaded, as the filter applies to rows_.
void ShotListView::setShow(int show) {
  show_ = show;
  if (QAbstractButton* b = filterButtons_->button(show)) b->setChecked(true);
  filterMenu_->setCurrentIndex(show);
  refresh();
}

// The order matters: the columns come first, since their visibility sets the room left, and
// placeFilter comes last, since it needs the title written by refreshHeader. The early return also
// covers the steps below that use the event without testing it.
void ShotListView::refresh() {
  const std::optional<EventRecord>& ev = parts_.library.event();
  content_->setVisible(ev.has_value());
  if (!ev) return;
  // At a width of 900 or less an open detail takes the folder list's place; from 901 on, or with
  // no clip chosen, the list stays.
  folderColumn_->setVisible(!selected_ || width() > 900);
  detailColumn_->setVisible(selected_.has_value());
  if (selected_) detail_->setRows(*selected_, {*selected_});
  refreshFolders();
  refreshHeader();
  refreshTiles();
  placeFilter();
}

void ShotListView::refreshFolders() {
  const QList<EventController::FolderState>& folders = parts_.events.folders();
  // The buttons are rebuilt only when the folders, their counts or the choice differ. The count
  // test lets the first pass through: an event without folders equals the empty list stored at the
  // start, and its title and hint would otherwise not be drawn.
  if (folders == shownFolders_ && folder_ == shownFolder_ && folderList_->count() > 0) return;
  shownFolders_ = folders;
  shownFolder_ = folder_;
  clearLayout(folderList_);
  QWidget* list = folderList_->parentWidget();
  auto* section = new SectionLabel(QStringLiteral("Dossiers de l'événement"), list);
  section->setContentsMargins(0, 0, 0, 4);
  folderList_->addWidget(section);
  const auto button = [&](const std::optional<QString>& id, const QString& title, int files, int onMirror) {
    const bool chosen = id == folder_;
    const bool complete = onMirror == files;
    auto* b = new QPushButton(list);
    b->setObjectName(QStringLiteral("folder"));
    b->setProperty("folderID", id.value_or(QString()));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(Theme::rowButtonSheet(chosen ? Theme::field() : QColor(Qt::transparent), 8));
    auto* row = new QHBoxLayout(b);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(8);
    // The empty case is tested first: 0 of 0 also counts as complete, but a folder without files
    // gets the neutral colour, not green.
    auto* d = new ColourDot(files == 0 ? Theme::secondary()
                            : complete ? Theme::greenDot()
                                       : Theme::orange(),
                            8, QSize(8, 8), b);
    d->setObjectName(QStringLiteral("dot"));
    row->addWidget(d, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* name = Theme::label(id ? folderName(*id) : title,
                              {13, chosen ? QFont::DemiBold : QFont::Normal, Theme::text(), false, true}, b);
    name->setObjectName(QStringLiteral("name"));
    texts->addWidget(name);
    // With 10 files of which 7 are on the backup, the text reads "3 / 10 pas encore sur
    // Sauvegarde"; with 10 of 10 it reads "10 fichiers · en double ✓".
    const QString detail = complete
                               ? QStringLiteral("%1 %2 · en double ✓")
                                     .arg(files)
                                     .arg(files >= 2 ? QStringLiteral("fichiers") : QStringLiteral("fichier"))
                               : QStringLiteral("%1 / %2 pas encore sur Sauvegarde").arg(files - onMirror).arg(files);
    auto* sub = Theme::label(detail, {11, QFont::Normal, complete ? Theme::secondary() : Theme::orange()}, b);
    sub->setObjectName(QStringLiteral("detail"));
    b->setAccessibleName(name->text() + QStringLiteral(", ") + detail);
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    // A push button sizes itself by its own text and icon, not by the layout inside it; without
    // this minimum the two lines could be cut.
    b->setMinimumHeight(row->sizeHint().height());
    connect(b, &QPushButton::clicked, this, [this, id] { choose(id); });
    folderList_->addWidget(b);
  };
  // The row for the whole project is the sum of its folders: 7 of 10 and 5 of 5 give 12 of 15,
  // shown as "3 / 15" still to copy.
  int files = 0;
  int onMirror = 0;
  for (const EventController::FolderState& f : folders) {
    files += f.files;
    onMirror += f.onMirror;
  }
  button(std::nullopt, QStringLiteral("Tout le projet"), files, onMirror);
  for (const EventController::FolderState& f : folders) button(f.id, f.id, f.files, f.onMirror);
  if (folders.isEmpty())
    folderList_->addWidget(Theme::label(QStringLiteral("Les dossiers apparaissent après la première carte."),
                                        {12, QFont::Normal, Theme::secondary(), true}, list));
  folderList_->addStretch(1);
}

void ShotListView::refreshHeader() {
  const std::optional<EventRecord>& ev = parts_.library.event();
  title_->setText(folder_ ? folder_->section(QLatin1Char('/'), -1) : QStringLiteral("Tout le projet"));
  const QSet<QString>& onMirror = parts_.events.onMirror();
  const QSet<QString>& onArchive = parts_.events.onArchive();
  const int total = int(rows_.size());
  int mirrored = 0;
  int archived = 0;
  for (const FileRow& r : rows_) {
    const QString p = projectPath(r);
    if (onMirror.contains(p)) ++mirrored;
    if (onArchive.contains(p)) ++archived;
  }
  const auto line = [&](int i, int count, bool plugged) {
    // With 12 clips, a count of 12 gives green, 5 orange and 0 red. An unplugged disk only adds
    // its mention; colour and count stay.
    presenceDot_[i]->setColour(count == total ? Theme::greenDot() : count != 0 ? Theme::orange() : Theme::red());
    presenceText_[i]->setText(QString::number(count) + QStringLiteral(" / ") + QString::number(total) +
                              (plugged ? QString() : QStringLiteral(" · débranché")));
  };
  line(0, total, parts_.events.volume(ev->workUUID).has_value());
  line(1, mirrored, parts_.events.mirrorMounted());
  presence_[2]->setVisible(ev->archiveUUID.has_value());
  if (ev->archiveUUID) line(2, archived, parts_.events.archiveMounted());
  int kept = 0;
  int rejected = 0;
  // All loaded marks are counted, whatever the filter, so the summary does not change when the
  // filter does.
  for (const QString& m : marks_) {
    if (m == EventVantel::kept) ++kept;
    if (m == EventVantel::rejected) ++rejected;
  }
  summary_->setText(QStringLiteral("%1 ★ · %2 écartés").arg(kept).arg(rejected));
}

void ShotListView::refreshTiles() {
  const std::optional<EventRecord>& ev = parts_.library.event();
  const QSet<QString>& onMirror = parts_.events.onMirror();
  const QSet<QString>& onArchive = parts_.events.onArchive();
  QList<ClipTiles::Tile> tiles;
  std::optional<int> current;
  for (const FileRow& r : filtered()) {
    ClipTiles::Tile t;
    t.row = r;
    if (const auto m = marks_.constFind(r.identity()); m != marks_.constEnd()) t.mark = *m;
    const QString p = projectPath(r);
    t.onMirror = onMirror.contains(p);
    if (ev->archiveUUID) t.onArchive = onArchive.contains(p);
    // This is the place in the filtered list, not in rows_. A chosen clip that the filter hides
    // has no place here, so no tile is current while its detail stays open.
    if (selected_ && *selected_ == r) current = int(tiles.size());
    tiles << t;
  }
  tiles_->set(tiles);
  tiles_->setCurrent(current);
  // Room is kept for the scroll bar that a longer list brings.
  delegate_->setWidth(grid_->viewport()->width() - grid_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 2);
  // Has to follow setWidth, as the tile width is read back from the delegate. The gap is part of
  // the cell, which is what keeps the tiles apart.
  grid_->setGridSize(QSize(delegate_->tileWidth() + ShotTileDelegate::gap,
                           delegate_->sizeHint({}, {}).height() + ShotTileDelegate::gap));
  const bool none = tiles.isEmpty();
  grid_->setVisible(!none);
  empty_->setVisible(none);
  empty_->setText(rows_.isEmpty()
                      ? QStringLiteral("Aucun plan pour l'instant : ils apparaissent dès qu'une carte est importée.")
                      : QStringLiteral("Aucun plan dans ce filtre."));
}

// The four choices side by side where they fit, else as a menu.
void ShotListView::placeFilter() {
  // 271 and 340 repeat the widths given in build and buildDetail, and 44 is the column's two side
  // margins of 22, so they must change together. A window of 1200 with the folders, no detail and
  // a title of 150 leaves 715; with the detail open, 375.
  const int room = width() - (folderColumn_->isVisible() ? 271 : 0) - (detailColumn_->isVisible() ? 340 : 0) - 44 -
                   title_->sizeHint().width() - 20;
  const bool fits = filterRow_->sizeHint().width() <= room;
  filterRow_->setVisible(fits);
  filterMenu_->setVisible(!fits);
}
