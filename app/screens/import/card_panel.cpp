/*
 * Draws the import screen's panel for the card on show, or an invitation while there is none. The
 * widgets are built once in the constructor; model and service signals then go to refresh(), which
 * gathers them into one posted refreshNow(), and that runs redraw(). A redraw first derives the
 * plan, the blockers and the card's facts into one Shown, then hands it to the drawing methods,
 * block by block. Clicks mostly write to the models, the intake or the services, and the screen
 * follows through their signals. The Return key goes through an application-wide filter, which
 * relies on what the last redraw decided.
 */
#include "app/screens/import/card_panel.h"

#include "app/state/settings_writer.h"
#include "common/french_counts.h"
#include "common/french_dates.h"

#include "app/import/card_intake_controller.h"
#include "app/screens/import/card_panel_details.h"
#include "app/screens/import/card_panel_texts.h"
#include "app/screens/import/card_panel_widgets.h"
#include "app/screens/import/card_read_notes.h"
#include "app/import/import_screen_services.h"
#include "app/screens/import/lent_view.h"
#include "app/screens/import/screen_widgets.h"
#include "app/screens/import/symbol_label.h"
#include "app/model/cards_model.h"
#include "app/model/disks_model.h"
#include "app/model/imports_model.h"
#include "app/model/library_model.h"
#include "app/model/projects_model.h"
#include "app/model/settings_model.h"
#include "app/screens/shell/closing_file_dialog.h"
#include "app/screens/shell/elided_label.h"
#include "app/screens/shell/flow_row.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/help_texts.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/tab_order.h"
#include "app/screens/shell/theme.h"
#include "app/screens/shell/theme_sheets.h"
#include "common/shown_name.h"
#include "core/ingest/camera_clock.h"
#include "core/volumes/twin_disks.h"
#include "common/text_fold.h"
#include "platform/async.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

using namespace ScreenWidgets;

namespace {

// Shared by the reader and the writer below, so the choice survives a restart only while both use
// this one key. With nothing stored yet, the section is closed.
const char* const kOptionsKey = "importOptionsOpen2";

// Whether "Détails" is open: one choice for every card and every run, kept in the user's preferences.
bool optionsOpen() { return SettingsWriter::value(QLatin1String(kOptionsKey), false).toBool(); }
// The constructor reads the stored choice into open_ once. After that the click handlers change
// open_ and store it side by side, so a redraw does not depend on when the background write ends.
void setOptionsOpen(bool open) { SettingsWriter::setInBackground(QLatin1String(kOptionsKey), open); }

// A text field, a text view or an editable box has the keyboard: Return belongs to it.
bool editingText(QWidget* focus) {
  // QApplication::focusWidget() is null when no widget of the application has the focus; nothing
  // is being typed then.
  if (!focus) return false;
  // A spin box is listed by its own type because it takes the focus in place of the line edit
  // inside it; a test for QLineEdit alone would miss it.
  if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus) ||
      qobject_cast<QAbstractSpinBox*>(focus))
    return true;
  // A box that offers fixed choices holds no typing, so Return may still start the import while it
  // has the focus.
  if (auto* box = qobject_cast<QComboBox*>(focus)) return box->isEditable();
  return false;
}

// The mounted volume whose root is `path`.
std::optional<VolumeIdentity> volumeAt(const QList<VolumeIdentity>& volumes, const QString& path) {
  // Both sides go through cleanPath, so a root of "/Volumes/CARD/" matches "/Volumes/CARD". A
  // volume without a root path is passed over, and the first match is returned.
  for (const VolumeIdentity& v : volumes)
    if (v.rootPath && QDir::cleanPath(*v.rootPath) == QDir::cleanPath(path)) return v;
  return std::nullopt;
}

// The default for chooseFolder_, which the constructor sets; the button calls that member and not
// this function, so another way of choosing can take its place.
std::optional<QString> chooseFolderInDialog(QWidget* parent) {
  ClosingFileDialog dialog(parent,
                           QStringLiteral("Choisis le dossier de fichiers à importer (il ne sera pas modifié)."));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Importer ce dossier"));
  // exec() runs its own event loop, so the models may change and the panel may redraw while the
  // dialog is open. Cancelling gives no folder, and the caller then leaves everything as it is.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first();
}

}  // namespace

// The order matters: the draw methods use the widgets without testing for null, so build() comes
// before the first redraw. That redraw is a direct refreshNow() and not a posted refresh(), so the
// panel has its content before the constructor returns.
CardPanel::CardPanel(const ImportParts& parts, ImportScreenServices& services, QWidget* parent)
    : Panel(parent), parts_(parts), services_(services), chooseFolder_(chooseFolderInDialog), open_(optionsOpen()) {
  setObjectName(QStringLiteral("cardPanel"));
  build();
  // The list compiles because these signals share one member-function type. A signal with other
  // arguments needs its own connect, like those below.
  for (auto signal :
       {&CardsModel::cardChanged, &CardsModel::cardsWaitingChanged, &CardsModel::cardNameChanged,
        &CardsModel::cameraNameChanged, &CardsModel::cardOperatorChanged, &CardsModel::selectedProjectChanged,
        &CardsModel::twoDisksChanged, &CardsModel::chosenWorkUUIDChanged, &CardsModel::chosenBackupUUIDChanged,
        &CardsModel::cardSubProjectChanged})
    connect(&parts_.cards, signal, this, &CardPanel::refresh);
  connect(&parts_.library, &LibraryModel::eventChanged, this, &CardPanel::refresh);
  connect(&parts_.disks, &DisksModel::volumesChanged, this, &CardPanel::refresh);
  connect(&parts_.disks, &DisksModel::ejectingChanged, this, &CardPanel::refresh);
  connect(&parts_.settings, &SettingsModel::settingsChanged, this, &CardPanel::refresh);
  connect(&parts_.imports, &ImportsModel::jobsChanged, this, &CardPanel::refresh);
  connect(&services_, &ImportScreenServices::changed, this, &CardPanel::refresh);
  connect(&parts_.intake, &CardIntakeController::resumeBlockedChanged, this, &CardPanel::refresh);
  connect(&parts_.intake, &CardIntakeController::resumeReadingChanged, this, &CardPanel::refresh);
  refreshNow();
}

// While the base destructors run, CardPanel::hideEvent() can no longer be reached, so a panel
// destroyed while on screen takes its filter off here. Qt ignores the request when the filter is
// already gone.
CardPanel::~CardPanel() { qApp->removeEventFilter(this); }

// The panel has two roots, empty_ and shown_, and redraw() gives them opposite visibility. The
// build methods for a card append to one column, so moving a call moves its block on screen.
void CardPanel::build() {
  buildEmptyState();

  // With a card: its blocks, top to bottom.
  shown_ = new QWidget(this);
  shown_->setObjectName(QStringLiteral("cardShown"));
  auto* column = new QVBoxLayout(shown_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  addWidget(shown_);

  buildHeader(column);
  buildReadingProgress(column);
  buildEventPickers(column);
  buildNameConflict(column);
  buildCameraClock(column);
  buildDestinationRows(column);
  buildProjectField(column);
  buildDiskCount(column);
  buildSavedCopies(column);
  buildCardPicker(column);
  buildImportButton(column);
  buildStatusLine(column);
  buildCardActions(column);
  buildOptionChips(column);
  buildEditors(column);
  buildDetails(column);
}

void CardPanel::buildEmptyState() {
  // Without a card: the invitation to plug one in, or to import a folder.
  empty_ = new QWidget(this);
  empty_->setObjectName(QStringLiteral("emptyState"));
  empty_->setMinimumHeight(300);
  auto* invite = new QVBoxLayout(empty_);
  invite->setContentsMargins(0, 0, 0, 0);
  invite->setSpacing(10);
  invite->addStretch(1);
  auto* sdcard = new QLabel(empty_);
  sdcard->setPixmap(Icons::pixmap("sdcard"_sym, 34, Theme::secondary(), devicePixelRatioF()));
  invite->addWidget(sdcard, 0, Qt::AlignHCenter);
  emptyTitle_ = Theme::label(QString(), {.size = 16, .weight = QFont::DemiBold, .plain = true}, empty_);
  emptyTitle_->setObjectName(QStringLiteral("emptyTitle"));
  invite->addWidget(emptyTitle_, 0, Qt::AlignHCenter);
  emptyDetail_ =
      Theme::label(QString(), {.size = 13, .colour = Theme::secondary(), .wrap = true, .plain = true}, empty_);
  emptyDetail_->setObjectName(QStringLiteral("emptyDetail"));
  emptyDetail_->setAlignment(Qt::AlignHCenter);
  invite->addWidget(emptyDetail_);
  invite->addSpacing(6);
  auto* chooseFolder = new QPushButton(QStringLiteral("Choisir un dossier à importer…"), empty_);
  // The cancel button's handler looks the button up by this name to give it the keyboard; the two
  // strings must stay equal.
  chooseFolder->setObjectName(QStringLiteral("chooseFolder"));
  connect(chooseFolder, &QPushButton::clicked, this, [this] {
    if (const std::optional<QString> folder = chooseFolder_(this)) parts_.intake.inspectCard(*folder, true);
  });
  invite->addWidget(chooseFolder, 0, Qt::AlignHCenter);
  invite->addWidget(Theme::label(QStringLiteral(
                                     "Si la carte n'est pas reconnue, ou pour des fichiers déjà sur un disque."),
                                 {.size = 11, .colour = Theme::secondary(), .plain = true}, empty_),
                    0, Qt::AlignHCenter);
  invite->addStretch(1);
  addWidget(empty_);
}

void CardPanel::buildHeader(QVBoxLayout* column) {
  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  icon_ = new CardIconTile(shown_);
  header->addWidget(icon_, 0, Qt::AlignVCenter);
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(8);
  title_ = Theme::label(QString(), {.size = 20, .weight = QFont::Bold, .plain = true}, shown_);
  title_->setObjectName(QStringLiteral("title"));
  cancel_ = linkButton(QStringLiteral("Annuler"), 11, QFont::Normal, shown_);
  cancel_->setObjectName(QStringLiteral("cancelFolder"));
  // Leaves the folder on show. The steps depend on their order: note the focus, change the card,
  // redraw at once, then place the focus according to what has become visible.
  connect(cancel_, &QPushButton::clicked, this, [this] {
    // Asked before the card changes: once a redraw hides the button, Qt takes the focus away from
    // it and the answer would be no.
    const bool keyboard = cancel_->hasFocus();
    // A card plugged meanwhile waits behind the folder: it comes up now.
    parts_.intake.showNextCard();
    if (!keyboard) return;
    // The button leaves with the folder: the keyboard goes to what the panel shows next, not below the panel.
    refreshNow();
    // The lookup follows a direct refreshNow() because a posted refresh() would leave the old
    // visibility in place, and the test below would judge the panel as it was before the cancel.
    auto* choose = empty_->findChild<QPushButton*>(QStringLiteral("chooseFolder"));
    // isVisibleTo() takes the parents up to the window into account, so the button is passed over
    // while empty_ is hidden. This happens when another card has come up, and the first control of
    // the panel gets the keyboard instead.
    if (choose && choose->isVisibleTo(window()))
      choose->setFocus(Qt::OtherFocusReason);
    else
      TabOrder::focusFirst(this);
  });
  titleRow->addWidget(title_);
  titleRow->addWidget(cancel_, 0, Qt::AlignVCenter);
  titleRow->addStretch(1);
  names->addLayout(titleRow);
  subtitle_ = Theme::label(QString(), {.size = 13, .colour = Theme::secondary(), .plain = true}, shown_);
  subtitle_->setObjectName(QStringLiteral("subtitle"));
  names->addWidget(subtitle_);
  header->addLayout(names, 1);
  column->addLayout(header);
}

void CardPanel::buildReadingProgress(QVBoxLayout* column) {
  reading_ = new QProgressBar(shown_);
  reading_->setObjectName(QStringLiteral("readingProgress"));
  reading_->setTextVisible(false);
  reading_->setFixedHeight(4);
  reading_->setStyleSheet(Theme::progressSheet(2));
  column->addWidget(reading_);
}

// Builds empty holders. The pickers themselves come from the services' views, which
// drawEventPickers() passes in at each redraw, so no picker exists at this point.
void CardPanel::buildEventPickers(QVBoxLayout* column) {
  teamPicker_ = new LentView(shown_);
  subProjectPicker_ = new LentView(shown_);
  column->addWidget(teamPicker_);
  column->addWidget(subProjectPicker_);
}

void CardPanel::buildNameConflict(QVBoxLayout* column) {
  conflict_ =
      new SymbolLabel("exclamationmark.triangle.fill"_sym, QString(), 12, QFont::Normal, Theme::orange(), true, shown_);
  conflict_->setObjectName(QStringLiteral("nameConflict"));
  column->addWidget(conflict_);
}

// The three widgets share a place but not a method: drawCameraClock() fills the clock warning and
// the clock fix, drawDiskWarnings() the line between them.
void CardPanel::buildCameraClock(QVBoxLayout* column) {
  clockWarning_ =
      new SymbolLabel("clock.badge.exclamationmark"_sym, QString(), 12, QFont::Normal, Theme::orange(), true, shown_);
  clockWarning_->setObjectName(QStringLiteral("clockWarning"));
  column->addWidget(clockWarning_);
  // The disks' warnings sit with the clock's, above the clock fix.
  diskWarning_ =
      new SymbolLabel("exclamationmark.triangle.fill"_sym, QString(), 12, QFont::Normal, Theme::orange(), true, shown_);
  diskWarning_->setObjectName(QStringLiteral("diskWarning"));
  column->addWidget(diskWarning_);
  clockFix_ = new LentView(shown_);
  column->addWidget(clockFix_);
}

void CardPanel::buildDestinationRows(QVBoxLayout* column) {
  destinations_ = new QWidget(shown_);
  destinations_->setObjectName(QStringLiteral("destinations"));
  auto* destinationColumn = new QVBoxLayout(destinations_);
  destinationColumn->setContentsMargins(0, 0, 0, 0);
  destinationColumn->setSpacing(4);
  // Two rows are the most drawDestinationRows() can need: one for video and sound, one for photos.
  // It reuses these widgets and hides those it has no row for.
  for (int i = 0; i < 2; ++i) {
    auto* row = new DestinationRow(destinations_);
    row->setObjectName(QStringLiteral("destination%1").arg(i + 1));
    // A click on a destination opens the details, where toggling is left to the "Détails" button:
    // clicking a row again keeps them open.
    connect(row, &QPushButton::clicked, this, [this] {
      open_ = true;
      setOptionsOpen(true);
      refresh();
    });
    destinationColumn->addWidget(row);
    destinationRows_ << row;
  }
  column->addWidget(destinations_);
}

void CardPanel::buildProjectField(QVBoxLayout* column) {
  projectField_ = new LentView(shown_);
  column->addWidget(projectField_);
}

void CardPanel::buildDiskCount(QVBoxLayout* column) {
  diskCount_ = new QWidget(shown_);
  diskCount_->setObjectName(QStringLiteral("diskCount"));
  diskCount_->setStyleSheet(Theme::segmentsSheet(6));
  auto* segments = new QHBoxLayout(diskCount_);
  segments->setContentsMargins(0, 0, 0, 0);
  segments->setSpacing(1);
  diskChoice_ = new QButtonGroup(diskCount_);
  for (const auto& [text, two] : {std::pair{QStringLiteral("2 disques"), true}, {QStringLiteral("1 disque"), false}}) {
    auto* segment = new SegmentButton(text, diskCount_);
    segment->setObjectName(two ? QStringLiteral("first") : QStringLiteral("last"));
    segment->setCheckable(true);
    segment->setFont(Theme::font(12));
    segment->setCursor(Qt::PointingHandCursor);
    // The id is the number of disks. The handler below tests for 2, and drawDiskCount() finds the
    // button to check by 2 or 1, so the ids cannot be renumbered alone.
    diskChoice_->addButton(segment, two ? 2 : 1);
    segments->addWidget(segment);
  }
  // idClicked comes from a click and not from setChecked(). That is why drawDiskCount() can check
  // a button without landing here and clearing oneDiskByItself_, which would turn its own
  // temporary choice into the user's.
  connect(diskChoice_, &QButtonGroup::idClicked, this, [this](int id) {
    oneDiskByItself_ = false;  // the user's own choice stays
    parts_.cards.setTwoDisks(id == 2);
  });
  column->addWidget(diskCount_, 0, Qt::AlignLeft);
}

void CardPanel::buildSavedCopies(QVBoxLayout* column) {
  saved_ = new SymbolLabel("checkmark.seal.fill"_sym, QString(), 13, QFont::DemiBold, Theme::green(), true, shown_);
  saved_->setObjectName(QStringLiteral("savedCopies"));
  column->addWidget(saved_);
  // Under it, what could not be read on the card.
  readNotes_ = new CardReadNotes(shown_);
  readNotes_->setObjectName(QStringLiteral("readNotes"));
  column->addWidget(readNotes_);
}

void CardPanel::buildCardPicker(QVBoxLayout* column) {
  cardPicker_ = new LentView(shown_);
  column->addWidget(cardPicker_);
}

void CardPanel::buildImportButton(QVBoxLayout* column) {
  import_ = new QPushButton(shown_);
  import_->setObjectName(QStringLiteral("importButton"));
  import_->setFont(Theme::font(15, QFont::Bold));
  import_->setMinimumHeight(46);
  import_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  import_->setCursor(Qt::PointingHandCursor);
  // Dark text on the accent, the accent faded while the import cannot start.
  import_->setStyleSheet(Theme::filledButtonSheet({.radius = 11,
                                                   .padding = QStringLiteral("0 16px"),
                                                   .text = QColor(26, 15, 8),
                                                   .disabledText = QColor(26, 15, 8)}));
  // No test is needed here, as drawImportButton() disables the button while the import cannot
  // start. The Return key does not pass through the button and has its own condition,
  // returnStarts_.
  connect(import_, &QPushButton::clicked, this, [this] { services_.startImport(); });
  column->addWidget(import_);
}

void CardPanel::buildStatusLine(QVBoxLayout* column) {
  status_ = Theme::label(QString(), {.size = 12, .colour = Theme::secondary(), .wrap = true, .plain = true}, shown_);
  status_->setObjectName(QStringLiteral("statusLine"));
  column->addWidget(status_);
}

void CardPanel::buildCardActions(QVBoxLayout* column) {
  cardActions_ = new QWidget(shown_);
  cardActions_->setObjectName(QStringLiteral("cardActions"));
  auto* actionRow = new QHBoxLayout(cardActions_);
  actionRow->setContentsMargins(0, 0, 0, 0);
  actionRow->setSpacing(8);
  nextCard_ = new QPushButton(QStringLiteral("Passer à la carte suivante"), cardActions_);
  nextCard_->setObjectName(QStringLiteral("nextCard"));
  nextCard_->setFont(Theme::font(12));
  setHelp(nextCard_,
          QStringLiteral("Cette carte attend derrière les autres : elle revient ensuite, rien n'est perdu."));
  connect(nextCard_, &QPushButton::clicked, this, [this] { parts_.intake.skipCard(); });
  ejectCard_ = new QPushButton(QStringLiteral("⏏ Éjecter la carte"), cardActions_);
  ejectCard_->setObjectName(QStringLiteral("ejectCard"));
  ejectCard_->setAccessibleName(QStringLiteral("Éjecter la carte"));  // the symbol would be spelled out before it
  ejectCard_->setFont(Theme::font(12));
  setHelp(ejectCard_, QStringLiteral("Rien de nouveau sur cette carte : elle est éjectée et la suivante s'affiche."));
  connect(ejectCard_, &QPushButton::clicked, this, [this] {
    // cardVolume_ is looked up again at each redraw, so the click ejects the volume the last
    // redraw found. The button is hidden while there is none.
    if (cardVolume_) parts_.intake.ejectDisk(*cardVolume_);
  });
  actionRow->addWidget(nextCard_);
  actionRow->addWidget(ejectCard_);
  actionRow->addStretch(1);
  column->addWidget(cardActions_);
}

void CardPanel::buildOptionChips(QVBoxLayout* column) {
  chips_ = new QWidget(shown_);
  chips_->setObjectName(QStringLiteral("options"));
  auto* flow = new FlowRow(6, chips_);
  flow->setContentsMargins(0, 0, 0, 0);
  // These seven titles stand in the order of the options list in drawOptionChips(), which pairs
  // the two by index. Adding, removing or moving a chip needs the same change there, and the index
  // used for the proxy help below must follow.
  for (const QString& title :
       {QStringLiteral("RAW seulement"), QStringLiteral("Ouvrir dans Resolve"),
        QStringLiteral("Ouvrir dans Capture One"), QStringLiteral("Ouvrir dans Lightroom Classic"),
        QStringLiteral("Proxys"), QStringLiteral("Rapport"), QStringLiteral("Renommer")}) {
    auto* chip = new OptionChip(title, chips_);
    flow->addWidget(chip);
    chipList_ << chip;
  }
  aide(chipList_[4], QStringLiteral("proxy"));
  column->addWidget(chips_);
}

void CardPanel::buildEditors(QVBoxLayout* column) {
  folderNameEditor_ = new LentView(shown_);
  renameEditor_ = new LentView(shown_);
  keywordsField_ = new LentView(shown_);
  column->addWidget(folderNameEditor_);
  column->addWidget(renameEditor_);
  column->addWidget(keywordsField_);
}

void CardPanel::buildDetails(QVBoxLayout* column) {
  auto* more = new QVBoxLayout;
  more->setSpacing(10);
  disclosure_ = new QToolButton(shown_);
  disclosure_->setObjectName(QStringLiteral("detailsToggle"));
  disclosure_->setText(QStringLiteral("Détails"));
  disclosure_->setFont(Theme::font(12, QFont::Medium));
  disclosure_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  disclosure_->setIconSize(QSize(10, 10));
  disclosure_->setAutoRaise(true);
  disclosure_->setCursor(Qt::PointingHandCursor);
  // open_ is changed before it is stored and before the redraw is asked for, so both use the new
  // state. drawDetails() then turns the arrow and fills the section.
  connect(disclosure_, &QToolButton::clicked, this, [this] {
    open_ = !open_;
    setOptionsOpen(open_);
    refresh();
  });
  more->addWidget(disclosure_, 0, Qt::AlignLeft);
  details_ = new CardPanelDetails(parts_.cards, parts_.projects, parts_.library, services_, shown_);
  details_->setObjectName(QStringLiteral("details"));
  more->addWidget(details_);
  column->addLayout(more);
}

void CardPanel::refresh() {
  // Progress reports come many per second: one redraw for all the changes of an event-loop turn.
  if (refreshAsked_) return;
  // Raised until the posted call runs: ten signals in one turn find it set after the first, and
  // nine of them return at once.
  refreshAsked_ = true;
  Async::post(this, [this] {
    // Lowered before the redraw, not after it. A change signalled while the redraw writes into a
    // model can then post another one; with the flag still up that change would be dropped and the
    // screen would stay behind the model.
    refreshAsked_ = false;
    refreshNow();
  });
}

// Draws at once, for callers that need the result on return, such as the constructor and the
// cancel button. A call made from inside a redraw does not nest: it sets again_ and returns, and
// the outer loop makes another pass when the current one is done.
void CardPanel::refreshNow() {
  // A redraw may write into the model (the hand-off options, the disk count), which asks for another one.
  if (refreshing_) {
    again_ = true;
    return;
  }
  refreshing_ = true;
  do {
    // Lowered at the start of the pass, so that a request made during it is still seen at the end.
    // The loop ends when a pass makes no new request, so whatever a draw method writes has to
    // settle: the hand-offs do so through handOffKey_, the disk count through its flags.
    again_ = false;
    redraw();
  } while (again_);
  refreshing_ = false;
}

// What a redraw derives once from the model and the shown card; every block reads it.
struct CardPanel::Shown {
  // Takes the card by value and moves it in, while the facts stay a reference.
  Shown(DetectedCard shown, bool duringEvent, const CardFacts& cardFacts)
      : card(std::move(shown)), inEvent(duringEvent), facts(cardFacts) {}
  DetectedCard card;  // a copy: the model's card may be replaced by what the redraw writes
  bool inEvent;
  // Refers to the panel's facts_, which is replaced in place when a read comes back. A Shown
  // therefore belongs to one redraw and must not be kept beyond it.
  const CardFacts& facts;
  // Files, not shots: 10 RAW photos with 10 JPEG twins make p = 20, while facts.shots counts them
  // as 10 once the pairs are known.
  int v = 0, p = 0, a = 0;
  std::optional<IngestPlan> plan;
  // The reasons the import cannot start; with folders of the card unread, not the one that says it is saved.
  QStringList blockers;
  // True for a selection that exists and holds nothing. A card without any selection leaves it
  // false and can be imported.
  bool selectionEmpty = false;
  bool canImport = false;
  bool photoFolders = false;
  std::optional<int> saved;
  bool comparing = false;  // the card's bytes are still compared with the copies: what is left to copy is not known
};

void CardPanel::redraw() {
  const std::optional<DetectedCard>& shownCard = parts_.cards.card();
  setShown(empty_, !shownCard);
  setShown(shown_, shownCard.has_value());
  if (!shownCard) {
    // The event filter reads this flag between redraws, so Return must be switched off here; the
    // value left by the last card would still start an import.
    returnStarts_ = false;
    // Makes the next card count as the disk picker coming on screen again, so drawDiskCount()
    // checks anew whether the backup disk can be reached.
    diskPickerShown_ = false;
    drawEmptyState();
    return;
  }
  // The card is copied and its facts are settled before any block is drawn. From here on the code
  // uses s.card, since shownCard refers into the model and may change under a block that writes.
  Shown s{*shownCard, parts_.library.event().has_value(), factsOf(*shownCard)};
  const DetectedCard& card = s.card;
  s.v = s.facts.count.video;
  s.p = s.facts.count.photo;
  s.a = s.facts.count.audio;
  s.plan = services_.plan(card);
  // Without a plan there are no blockers to list, which does not mean that the import may start:
  // canImport asks for a plan as well.
  const QStringList allBlockers = s.plan ? services_.blockers(*s.plan) : QStringList();
  s.selectionEmpty = card.selection && card.selection->isEmpty();
  // Uses the full list of blockers and not the shortened one below. With unread folders and
  // nothing to copy, the reason disappears from the status line but the button stays disabled.
  s.canImport = s.plan && allBlockers.isEmpty() && !s.selectionEmpty;
  // With folders of the card unread, nothing says the card is already saved: their note speaks instead.
  s.blockers = allBlockers;
  // The blocker is recognised by its first words, so the text the services give must go on
  // starting with "Rien à copier" for this to find it.
  if (!card.inspection.unreadFolders.isEmpty())
    s.blockers.removeIf([](const QString& b) { return b.startsWith(QStringLiteral("Rien à copier")); });
  s.photoFolders = parts_.cards.selectedProject() && services_.projectHasPhotoFolders(*parts_.cards.selectedProject());
  s.saved = services_.savedCopies(card);
  s.comparing = comparison_.pending(card, parts_.cards.selectedProject());

  // The blocks share the plan computed above. Two of them may write: drawDiskCount() the number of
  // disks, drawOptionChips() the settings. The panel listens to both models, so such a change
  // brings another redraw with a new plan; this pass finishes with the old one.
  drawHeader(s);
  drawReadingProgress(s);
  drawEventPickers(s);
  drawNameConflict(s);
  drawCameraClock(s);
  drawDiskWarnings();
  drawDestinationRows(s);
  drawProjectField(s);
  drawDiskCount(s);
  drawSavedCopies(s);
  drawCardPicker(s);
  drawImportButton(s);
  drawCardActions(s);
  drawStatusLine(s);
  drawOptionChips(s);
  drawEditors(s);
  drawDetails(s);
}

// Collects three lists of names and leaves the wording to CardPanelTexts. A card that waits for a
// disk comes first: the other two lists are filled only when none does.
void CardPanel::drawEmptyState() {
  // A card whose resumed import waits for a disk is plugged in: the panel says what it waits for, not to plug one.
  QStringList waiting;
  for (const CardIntakeController::Blocked& b : parts_.intake.resumeBlocked()) waiting << b.card.volumeName;
  // A card being imported is still plugged in: the panel names it instead of asking for a card.
  QStringList importing;
  if (waiting.isEmpty())
    for (const ImportJob& job : parts_.imports.jobs()) {
      // A finished job and a job without a card path have no plugged card to name.
      if (!job.unfinished() || !job.cardPath) continue;
      // The job knows only a path, so the name comes from the mounted volumes; a card pulled out
      // meanwhile is not named. Two jobs from one card name it once.
      const std::optional<VolumeIdentity> v = volumeAt(parts_.disks.volumes(), *job.cardPath);
      if (v && !importing.contains(v->name)) importing << v->name;
    }
  // A card plugged back whose stopped import resumes once read again is not shown: the panel names it meanwhile.
  QStringList resuming;
  if (waiting.isEmpty())
    for (auto it = parts_.intake.resumeReading().cbegin(); it != parts_.intake.resumeReading().cend(); ++it)
      if (volumeAt(parts_.disks.volumes(), it.key()) && !resuming.contains(it.value())) resuming << it.value();
  const CardPanelTexts::Lines lines = CardPanelTexts::emptyState(waiting, importing, resuming);
  setText(emptyTitle_, lines.title);
  setText(emptyDetail_, lines.detail);
}

void CardPanel::drawHeader(const Shown& s) {
  const DetectedCard& card = s.card;
  const int v = s.v, p = s.p, a = s.a;
  icon_->setSymbol(card.isFolder ? "folder.fill"_sym : "sdcard.fill"_sym);
  // The camera the inspection suggests makes the title; the volume's name stands in when there is
  // none.
  setText(title_, ShownName::of(card.inspection.suggestedCamera.value_or(card.volumeName)));
  setShown(cancel_, card.isFolder);

  // The subtitle.
  const int shots = s.facts.shots;
  // What is left of the shots once videos and sounds are taken off. With 2 videos, 1 sound and 10
  // RAW photos with their 10 twins, shots is 13 and this gives 10; as 13 is less than the 23
  // files, the subtitle says "10 prises". Without twins the two totals agree and the photos are
  // counted as files.
  const int photoShots = shots - v - a;
  const qint64 cardBytes = s.facts.cardBytes;
  QStringList parts;
  if (v >= 1) parts << counted(v, QStringLiteral("vidéo"));
  if (photoShots >= 1)
    parts << (shots < v + p + a ? QString::number(photoShots) + QStringLiteral(" prises")
                                : QString::number(p) + QStringLiteral(" photos"));
  if (a >= 1) parts << counted(a, QStringLiteral("son"));
  // A plan that copies nothing gives no part of the card: the card's size alone ("0 octets sur …" says nothing).
  // While the card's bytes are compared, what is left to copy is not known: the card's size alone.
  const bool partOfCard = s.plan && !s.plan->copies.isEmpty() && !s.comparing;
  QString size = FrenchCounts::bytes(partOfCard ? s.plan->totalBytes : cardBytes);
  // Both sizes appear only when the plan is smaller: 12 GB to copy from a 64 GB card shows the two
  // joined by "sur", while a plan for the whole card shows a single size.
  if (partOfCard && s.plan->totalBytes < cardBytes) size += QStringLiteral(" sur ") + FrenchCounts::bytes(cardBytes);
  parts << size;
  const std::optional<QDateTime>& firstDay = s.facts.firstDay;
  if (firstDay) parts << FrenchDates::cardDay(*firstDay);
  // An empty part would leave two separators in a row.
  parts.removeAll(QString());
  setText(subtitle_, parts.join(QStringLiteral(" · ")));
}

void CardPanel::drawReadingProgress(const Shown& s) {
  const DetectedCard& card = s.card;
  const int nonSidecar = s.facts.nonSidecar;
  setShown(reading_, card.probing);
  if (card.probing) {
    // At least 1, because a QProgressBar with the range 0 to 0 shows a busy animation. A card with
    // nothing but sidecar files gets the range 0 to 1.
    reading_->setRange(0, std::max(nonSidecar, 1));
    // QProgressBar ignores a value outside its range, so a count that runs past the total is held
    // at the end and the bar does not stay where it was.
    reading_->setValue(std::min(card.probed, std::max(nonSidecar, 1)));
    setHelp(reading_,
            QStringLiteral("Lecture des dates et caméras : %1 / %2 fichiers").arg(card.probed).arg(nonSidecar));
  }
}

void CardPanel::drawEventPickers(const Shown& s) {
  const ImportScreenServices::Views& views = services_.views;
  teamPicker_->update(s.inEvent, QString(), views.quickTeamPicker);
  subProjectPicker_->update(s.inEvent, QString(), views.subProjectPicker);
}

void CardPanel::drawNameConflict(const Shown& s) {
  // With a card of the running event.
  const QString typedName = parts_.cards.cardName().trimmed();
  std::optional<QString> conflictCamera;
  // Asked only in an event, with a name typed, and while the plan skips no file. Both names are
  // folded before the comparison, and the first card that matches gives the camera named in the
  // warning.
  if (s.inEvent && !typedName.isEmpty() && (!s.plan || s.plan->skipped.isEmpty()))
    for (const ImportScreenServices::EventCardName& c : services_.eventCards())
      if (TextFold::folded(c.label) == TextFold::folded(typedName)) {
        conflictCamera = c.camera;
        break;
      }
  setShown(conflict_, conflictCamera.has_value());
  if (conflictCamera)
    conflict_->setText(QStringLiteral("Le nom « ") + typedName +
                       QStringLiteral(" » est déjà pris par une autre carte (") + *conflictCamera +
                       QStringLiteral("). Donne-lui un autre numéro."));
}

void CardPanel::drawCameraClock(const Shown& s) {
  const DetectedCard& card = s.card;
  const ImportScreenServices::Views& views = services_.views;
  // Stays empty until the facts hold both ends of the date span, so the warning may come up after
  // the first redraw of a card, once its dates have been read.
  std::optional<QString> clockWarning;
  const std::optional<QDateTime>& newest = s.facts.newest;
  // The warning reads only the oldest and the newest date.
  if (s.facts.oldest && newest)
    clockWarning = CameraClock::warning({*s.facts.oldest, *newest}, QDateTime::currentDateTime(), s.inEvent);
  setShown(clockWarning_, clockWarning.has_value());
  if (clockWarning) clockWarning_->setText(*clockWarning);
  // Captures the card and the newest date by reference, so the function is good only for the
  // update() call below. It stays empty when the services offer no clock fix or no date is known.
  std::function<QWidget*()> makeClockFix;
  if (views.clockFix && newest) makeClockFix = [&] { return views.clockFix(card, *newest); };
  // The fix also stays on screen when a correction is already set. A good correction makes the
  // warning disappear, and without this second condition the user could no longer change or undo
  // it.
  clockFix_->update(newest && (clockWarning || card.clockOffset != 0),
                    card.id.toString() + (newest ? newest->toString(Qt::ISODateWithMs) : QString()), makeClockFix);
}

void CardPanel::drawDiskWarnings() {
  // What the user should know before importing, though the import may start.
  const QStringList warnings = services_.warnings();
  setShown(diskWarning_, !warnings.isEmpty());
  if (!warnings.isEmpty()) diskWarning_->setText(warnings.join(QLatin1Char('\n')));
}

void CardPanel::drawDestinationRows(const Shown& s) {
  const std::optional<IngestPlan>& plan = s.plan;
  const std::optional<VolumeIdentity> work = parts_.disks.work();
  const PlannedCopy* firstAV = nullptr;
  const PlannedCopy* firstPhoto = nullptr;
  if (plan) {
    firstAV = s.card.shownCopy(*plan, [](MediaKind k) { return k == MediaKind::video || k == MediaKind::audio; });
    firstPhoto = s.card.shownCopy(*plan, [](MediaKind k) { return k == MediaKind::photo; });
  }
  const std::optional<QString> base = parts_.projects.importBase();
  // With an import folder chosen in the project and both kinds of files in the plan, one row
  // carries both symbols and that folder. With one kind, or without such a folder, the rows name
  // the folder of their own copy.
  const bool merged = base && firstAV && firstPhoto;
  struct Row {
    bool film;
    const PlannedCopy* copy;
  };
  QList<Row> rows;
  // The row begins with the name of the work disk, so without that disk, or without a plan, no row
  // is shown.
  if (plan && work) {
    if (firstAV) rows.append({true, firstAV});
    if (firstPhoto && !merged) rows.append({false, firstPhoto});
  }
  setShown(destinations_, !rows.isEmpty());
  for (int i = 0; i < destinationRows_.size(); ++i) {
    DestinationRow* row = destinationRows_[i];
    setShown(row, i < rows.size());
    if (i >= rows.size()) continue;
    const Row& d = rows[i];
    setShown(row->film, merged || d.film);
    setShown(row->photo, merged || !d.film);
    // An import folder that is set but empty stands for the project's root, which is spelled out
    // so that the path does not end in nothing.
    const QString folder = merged ? (base->isEmpty() ? QStringLiteral("racine du projet") : *base) : d.copy->folder();
    // Two plugged disks of one name: the row says which one the copy goes to.
    setText(row->text, TwinDisks::among(work->name, work->uuid, TwinDisks::marks(parts_.disks.volumes())) +
                           QStringLiteral("  ›  ") + plan->project.folderName() + QStringLiteral("  ›  ") + folder);
  }
}

void CardPanel::drawProjectField(const Shown& s) {
  projectField_->update(!s.inEvent, QString(), services_.views.projectField);
}

void CardPanel::drawDiskCount(const Shown& s) {
  // When it comes on screen without a reachable backup disk, one disk it is.
  const bool pickerShown = !s.inEvent;
  const bool backupReachable = parts_.disks.destination(parts_.disks.backup()).has_value();
  // Acts only on the redraw where the picker appears. If the user then picks two disks with no
  // backup disk in reach, later redraws find diskPickerShown_ set and leave that choice alone.
  if (pickerShown && !diskPickerShown_ && parts_.cards.twoDisks() && !backupReachable) {
    parts_.cards.setTwoDisks(false);
    oneDiskByItself_ = true;
  }
  // One disk chosen only because the backup disk was not there yet (the disks are read after a restart, the disk
  // that holds the project is looked for in the background): two again as soon as it is.
  if (oneDiskByItself_ && backupReachable && !parts_.cards.twoDisks()) parts_.cards.setTwoDisks(true);
  // The mark goes once the backup disk is there or two disks are chosen, whoever chose them. If
  // the backup disk is unplugged after that, the count stays at two until the picker appears anew.
  if (oneDiskByItself_ && (backupReachable || parts_.cards.twoDisks())) oneDiskByItself_ = false;
  // Written after the tests above, which need the value of the redraw before.
  diskPickerShown_ = pickerShown;
  setShown(diskCount_, pickerShown);
  diskChoice_->button(parts_.cards.twoDisks() ? 2 : 1)->setChecked(true);
}

void CardPanel::drawSavedCopies(const Shown& s) {
  readNotes_->update(s.card.inspection, s.card.volumeName);
  const std::optional<int>& saved = s.saved;
  setShown(saved_, saved.has_value());
  if (saved) {
    // From two copies on, the text tells the user the card can be formatted; with one it warns
    // against it. This threshold decides whether someone erases a card, so it must not go below 2.
    const bool two = *saved >= 2;
    saved_->setSymbol(two ? "checkmark.seal.fill"_sym : "exclamationmark.triangle"_sym);
    saved_->setColour(two ? Theme::green() : Theme::orange());
    saved_->setText(two ? QStringLiteral("Carte entièrement sauvegardée sur %1 disques : formatable ✓").arg(*saved)
                        : QStringLiteral("Déjà vérifiée sur ce disque, mais une seule copie : ne formate pas avant la "
                                         "seconde."));
  }
}

void CardPanel::drawCardPicker(const Shown& s) {
  const DetectedCard& card = s.card;
  const ImportScreenServices::Views& views = services_.views;
  // The view's function takes the card, so it is wrapped to fit a holder that calls without
  // arguments. An absent view is passed on as an empty function, because a wrapper around it would
  // throw when called.
  cardPicker_->update(!parts_.settings.settings().archiveStation, card.id.toString(),
                      views.cardPicker ? std::function<QWidget*()>([&] { return views.cardPicker(card); })
                                       : std::function<QWidget*()>());
}

void CardPanel::drawImportButton(const Shown& s) {
  // And the Return key while no other card waits.
  const DetectedCard& card = s.card;
  const QString importText = CardPanelTexts::importButton(card.selection);
  // Redraws are frequent while a card is read, so the text and the description are written only
  // when they differ.
  if (import_->text() != importText) import_->setText(importText);
  if (const QString told = CardPanelTexts::importDescription(card.volumeName, card.isFolder);
      import_->accessibleDescription() != told)
    import_->setAccessibleDescription(told);
  import_->setEnabled(s.canImport);
  // Stricter than the button: while another card waits, the import can still be clicked, but
  // Return does nothing, so a key pressed once too often cannot start it.
  returnStarts_ = s.canImport && parts_.cards.cardsWaiting().isEmpty();
}

void CardPanel::drawCardActions(const Shown& s) {
  // The next card is reachable without pulling this one: skipped while another waits, ejected when nothing is new.
  const DetectedCard& card = s.card;
  const bool othersWait = !parts_.cards.cardsWaiting().isEmpty();
  // Nothing is new when the copies are known to be saved, or when the plan copies nothing and
  // skips at least one file. A plan with neither copies nor skipped files does not count, so an
  // empty card brings no eject button by this route.
  const bool nothingNew = s.saved.has_value() || (s.plan && s.plan->copies.isEmpty() && !s.plan->skipped.isEmpty());
  // Emptied first, so a folder, a card with new files or a volume no longer mounted cannot leave
  // the last card's volume for the eject button.
  cardVolume_.reset();
  if (!card.isFolder && nothingNew) cardVolume_ = volumeAt(parts_.disks.volumes(), card.volumePath);
  // Compared by identifier, as two cards may bear the same name. The button stays in view but
  // disabled during the ejection, so it is not asked for twice.
  const bool ejecting = cardVolume_ && parts_.disks.ejecting().contains(cardVolume_->uuid);
  setShown(nextCard_, othersWait);
  setShown(ejectCard_, cardVolume_.has_value());
  ejectCard_->setEnabled(!ejecting);
  setShown(cardActions_, othersWait || cardVolume_.has_value());
}

void CardPanel::drawStatusLine(const Shown& s) {
  const std::optional<IngestPlan>& plan = s.plan;
  // The cases run from the most basic to the least: no plan yet, no project, then a saved card,
  // for which the saved-copies line already speaks, then the first blocker, and last the reading
  // of dates, which does not prevent an import. Moving a case changes which message hides the
  // others.
  std::optional<QString> status;
  if (!plan && services_.reviewing())
    status = QStringLiteral("Calcul en cours…");
  else if (!plan)
    status = QStringLiteral("Choisis un projet.");
  else if (plan->copies.isEmpty() && s.saved)
    status = std::nullopt;
  else if (!s.blockers.isEmpty())
    status = s.blockers.first();
  else if (s.card.probing)
    status = QStringLiteral(
                 "Lecture des dates en cours (%1 / %2) : tu peux importer, les fichiers pas encore lus sont "
                 "rangés selon la date du fichier.")
                 .arg(s.card.probed)
                 .arg(s.facts.nonSidecar);
  setShown(status_, status.has_value());
  setText(status_, status.value_or(QString()));
  // A card already on its disks is no failure: the colours of the saved-copies line, orange for a single copy.
  const QString alreadyOn = QStringLiteral("Rien à copier : la carte est déjà sur ");
  // A blocker gives red, none gives the secondary colour. "Rien à copier : la carte est déjà sur
  // les 2 disques." then turns green, and any other ending after the same beginning turns orange.
  QColor statusColour = s.blockers.isEmpty() ? Theme::secondary() : Theme::red();
  if (status && status->startsWith(alreadyOn))
    statusColour = *status == alreadyOn + QStringLiteral("les 2 disques.") ? Theme::green() : Theme::orange();
  setColour(status_, statusColour);
}

void CardPanel::drawOptionChips(const Shown& s) {
  const DetectedCard& card = s.card;
  const int v = s.v, p = s.p;
  // Empty until factsOf() has read the card on the pool, so the RAW chip may come up a moment
  // after the others.
  const QHash<QString, QString>& twins = s.facts.twins;
  // The hand-offs follow what the card holds each time the card or the project changes.
  const QString handOffKey = card.id.toString() + parts_.cards.selectedProject().value_or(QString());
  // Once the answers for this card and project are in: the project's photo folders count.
  if (handOffKey_ != handOffKey && !services_.reviewing()) {
    // Recorded before the settings are written, and kept while the card and the project stay the
    // same. Without it every redraw would reset the hand-offs and undo the chips the user has just
    // clicked.
    handOffKey_ = handOffKey;
    resetHandOffs(v >= 1, p >= 1, s.photoFolders);
  }
  // Taken after the reset above, so the chips show the new values in this same pass.
  const AppSettings& now = parts_.settings.settings();
  // One chip: whether it is offered, its value in the model, how a click is stored, and its help.
  // Hiding a chip does not change its setting.
  struct Option {
    bool shown;
    bool on;
    std::function<void(bool)> write;
    QString help;
  };
  // Makes the writer for one yes-or-no setting from a pointer to its field. It goes through
  // changeSettings() at the time of the click, so the other settings keep the values they have
  // then, not those of this redraw.
  auto setting = [this](bool AppSettings::*field) {
    return [this, field](bool on) { parts_.settings.changeSettings([&](AppSettings& s) { s.*field = on; }); };
  };
  const QList<Option> options = {
      {!twins.isEmpty() && !now.archiveStation, services_.rawOnly(card),
       [this](bool on) { parts_.intake.setRawOnly(on); },
       QStringLiteral("Les %1 JPEG/HEIF jumeaux restent sur la carte (rien n'y est effacé). Un JPEG/HEIF sans RAW est "
                      "toujours copié. Mémorisé pour cette caméra.")
           .arg(twins.size())},
      {v >= 1 && services_.resolveInstalled(), now.prepareResolve, setting(&AppSettings::prepareResolve),
       QStringLiteral("Après la copie, Resolve crée ou ouvre le projet et range les fichiers par jour et caméra.")},
      {(p >= 1 || s.photoFolders) && services_.captureOneInstalled(), now.openCaptureOne,
       setting(&AppSettings::openCaptureOne),
       QStringLiteral(
           "Capture One ouvre la session du projet (1-PROJET), y ajoute les photos copiées sans les recopier "
           "et applique ton style.")},
      {p >= 1 && services_.lightroomInstalled(), now.openLightroom, setting(&AppSettings::openLightroom),
       QStringLiteral("Lightroom Classic s'ouvre sur le dossier des photos copiées : choisis le catalogue et les "
                      "réglages dans sa fenêtre d'importation.")},
      {v >= 1, now.launchProxyGenerator, setting(&AppSettings::launchProxyGenerator), HelpTexts::proxies()},
      {true, now.writeReport, setting(&AppSettings::writeReport),
       QStringLiteral("Rapport de copie dans 6-DOCUMENTS/LOGS INGEST.")},
      {true, now.renameCopies, setting(&AppSettings::renameCopies),
       QStringLiteral("Renommer les copies ; les fichiers de la carte gardent leur nom.")},
  };
  // Pairs chip and option by index, so the options list must have an entry for each chip.
  for (int i = 0; i < chipList_.size(); ++i) {
    OptionChip* chip = chipList_[i];
    const Option& o = options[i];
    setShown(chip, o.shown);
    if (chip->isChecked() != o.on) chip->setChecked(o.on);
    chip->write = o.write;
    setHelp(chip, o.help);
  }
}

void CardPanel::drawEditors(const Shown& s) {
  const ImportScreenServices::Views& views = services_.views;
  folderNameEditor_->update(!s.inEvent && parts_.cards.selectedProject().has_value(), QString(),
                            views.folderNameEditor);
  // Follows the "Renommer" chip: its click writes the setting, the settings signal asks for a
  // redraw, and the editor appears or leaves here.
  renameEditor_->update(parts_.settings.settings().renameCopies, QString(), views.renameEditor);
  keywordsField_->update(true, QString(), views.keywordsField);
}

void CardPanel::drawDetails(const Shown& s) {
  const bool open = open_;
  disclosure_->setIcon(Icons::icon(open ? "chevron.down"_sym : "chevron.right"_sym, Theme::secondary()));
  setShown(details_, open);
  // Closed details are not kept up to date. The click that opens them asks for a redraw, which
  // fills them with the current plan.
  if (open) details_->refresh(s.plan);
}

// Returns at once, with the best facts at hand: the full ones when the key matches, otherwise
// provisional ones while a read runs on the pool. The read ends in refresh(), and the next redraw
// finds the full facts here.
const CardFacts& CardPanel::factsOf(const DetectedCard& card) {
  // What the card's own files say changes only with the card, its reading and its clock fix, not at each redraw;
  // for thousands of files it is read on the pool.
  const QString id = card.id.toString();
  // Holds what the facts depend on. While dates are being read, infos growing from 200 to 400
  // gives a new key and so a new read; a change of project or settings leaves the key as it is and
  // costs nothing.
  const CacheKey key = CacheKey{id} << card.inspection.files.size() << card.infos.size() << card.clockOffset
                                    << card.probing;
  if (facts_.key == key) return facts_;
  // Remembers the read under way, so the redraws that come before its answer do not start the same
  // one again.
  if (factsWanted_ != key) {
    factsWanted_ = key;
    // The card and the key are captured by value: the work runs on another thread, while the model
    // may replace its card.
    Async::run(
        this, [card, key] { return CardFacts::read(card, key); },
        [this](CardFacts facts) {
          if (facts.key != factsWanted_) return;  // the card changed again meanwhile
          facts_ = std::move(facts);
          refresh();
        });
  }
  // Until they come: the last ones of the same card, else what counting its files tells.
  if (facts_.key.first() != id) facts_ = CardFacts::counted(card);
  // Counted facts bear no key, so they cannot pass the test at the top and are replaced when the
  // read comes back.
  return facts_;
}

// Sets the three hand-offs from what the card holds. A card of photos alone, with Capture One
// installed, turns Capture One on and leaves Resolve and Lightroom off; without Capture One,
// Lightroom is turned on too. Photo folders in the project are enough for Capture One but not for
// Lightroom. With neverAutoOpen set, all three go off.
void CardPanel::resetHandOffs(bool video, bool photo, bool photoFolders) {
  AppSettings s = parts_.settings.settings();
  const bool automatic = !s.neverAutoOpen;
  s.prepareResolve = automatic && video;
  s.openCaptureOne = automatic && (photo || photoFolders);
  s.openLightroom = automatic && photo && !services_.captureOneInstalled();
  parts_.settings.setSettings(s);  // announced and saved only when something changed
}

// Sees the events of the whole application while the panel is shown, so it gives up early on
// whatever is not a plain Return or Enter. False lets the event go on its way.
bool CardPanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
  // The keypad's Enter carries a modifier of its own, which is left out of this list so that the
  // key still works.
  if (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  auto* target = qobject_cast<QWidget*>(watched);
  // Qt first delivers a key to the window's QWindow, which is not a widget and is passed over
  // here; the key is handled when it reaches a widget. A dialog is a window of its own, so Return
  // pressed in it stays there.
  if (!target || target->window() != window() || !isVisible()) return false;
  if (editingText(QApplication::focusWidget()) || editingText(target)) return false;
  if (!returnStarts_) return false;
  services_.startImport();
  // True ends the delivery, so the widget with the focus does not act on the same key press.
  return true;
}

void CardPanel::showEvent(QShowEvent* event) {
  Panel::showEvent(event);
  // Installing a filter that is already in place does not add it twice, so repeated show events do
  // no harm.
  qApp->installEventFilter(this);
}

void CardPanel::hideEvent(QHideEvent* event) {
  // A hidden panel must not answer Return for whatever screen has taken its place.
  qApp->removeEventFilter(this);
  Panel::hideEvent(event);
}
