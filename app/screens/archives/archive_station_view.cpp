/*
 * Builds the archive station's page once, then redraws it whenever one of the models it listens to
 * reports a change. Such a signal leads to draw(true), which picks the station or its set-up,
 * gathers the model's values in a Shown, hands them to showState and then has the disk's space and
 * the library's imports read again in the background. That read fills freeFor_, free_ and
 * ingests_, the cache the next draw uses, and leads to another draw only if something changed or a
 * further read was asked for meanwhile.
 */
#include "app/screens/archives/archive_station_view.h"

#include "app/import/card_intake_controller.h"
#include "app/model/disks_model.h"
#include "app/model/imports_model.h"
#include "app/model/library_model.h"
#include "app/model/settings_model.h"
#include "app/screens/archives/archive_station_setup.h"
#include "app/screens/import/queue_panel.h"
#include "app/screens/shell/clear_layout.h"
#include "app/screens/shell/colour_dot.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/keyboard_focus.h"
#include "app/screens/shell/panel.h"
#include "app/screens/shell/scrolling_page.h"
#include "app/screens/shell/section_label.h"
#include "app/screens/shell/theme.h"
#include "common/french_counts.h"
#include "core/database/app_database.h"
#include "platform/async.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

QColor ArchiveStationView::colour(StationBox::Colour c) {
  switch (c) {
    case StationBox::Colour::red: return Theme::red();
    case StationBox::Colour::orange: return Theme::orange();
    case StationBox::Colour::accent: return Theme::accent();
    case StationBox::Colour::greenDot: return Theme::greenDot();
    case StationBox::Colour::green: return Theme::green();
    case StationBox::Colour::secondary: return Theme::secondary();
  }
  // Reached only by a value outside the cases above. With no default label, the compiler can still
  // warn of an enumerator left without a case.
  return Theme::text();
}

// The widget pointers have no value until they are set here, and refresh() uses nearly all of
// them, so it comes last. services_ is kept by reference and must outlive the view.
ArchiveStationView::ArchiveStationView(const ImportParts& parts, ImportScreenServices& services, QWidget* parent)
    : QWidget(parent), parts_(parts), services_(services) {
  const ScrollingPage page = scrollingPage(this, QMargins(28, 24, 28, 24), 18);
  // Holds the whole running station, so that draw() swaps it with setupRow_ by two visibility
  // calls.
  station_ = new QWidget;
  auto* column = new QVBoxLayout(station_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(18);

  // Header.
  auto* header = new QHBoxLayout;
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  names->addWidget(new SectionLabel(QStringLiteral("Station d'archive")));
  project_ = Theme::label(QString(), {.size = 22, .weight = QFont::Bold, .colour = QColor()});
  project_->setObjectName(QStringLiteral("stationProject"));
  names->addWidget(project_);
  header->addLayout(names);
  header->addStretch(1);
  diskLine_ = new QLabel;
  diskLine_->setObjectName(QStringLiteral("stationDiskLine"));
  header->addWidget(diskLine_, 0, Qt::AlignBottom);
  column->addLayout(header);

  // The box.
  auto* boxPanel = new Panel;
  boxPanel_ = boxPanel;
  boxPanel->setObjectName(QStringLiteral("stationBox"));
  // Where the keyboard starts once the station runs: heard as what the station says, and harmless to a key.
  boxPanel->setFocusPolicy(Qt::TabFocus);
  auto* box = new QWidget;
  box->setMinimumHeight(220);
  auto* row = new QHBoxLayout(box);
  row->setSpacing(24);
  circle_ = new QLabel;
  circle_->setFixedSize(110, 110);
  circle_->setAlignment(Qt::AlignCenter);
  // With no offset the shadow spreads evenly and reads as a halo; showState gives it the box's
  // colour.
  glow_ = new QGraphicsDropShadowEffect(circle_);
  glow_->setBlurRadius(32);
  glow_->setOffset(0, 0);
  circle_->setGraphicsEffect(glow_);
  row->addWidget(circle_);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(8);
  title_ = new QLabel;
  title_->setObjectName(QStringLiteral("stationBoxTitle"));
  sentence_ = Theme::label(QString(), {.size = 15, .colour = QColor()});
  sentence_->setObjectName(QStringLiteral("stationBoxSentence"));
  sentence_->setWordWrap(true);
  texts->addStretch(1);
  texts->addWidget(title_);
  texts->addWidget(sentence_);
  texts->addStretch(1);
  row->addLayout(texts, 1);
  boxPanel->addWidget(box);
  column->addWidget(boxPanel);

  boxLine_ = new QLabel;
  boxLine_->setObjectName(QStringLiteral("stationBoxLine"));
  boxLine_->setWordWrap(true);
  column->addWidget(boxLine_);

  // No pointer is kept: showState does not touch the queue, which gets the models it needs here.
  column->addWidget(new QueuePanel(parts_.imports, parts_.cards, services_));

  // The day's journal.
  auto* journal = new Panel;
  journal->setObjectName(QStringLiteral("stationJournal"));
  auto* top = new QHBoxLayout;
  top->addWidget(Theme::label(QString(), {.size = 16, .weight = QFont::Bold, .colour = QColor()}));
  // The cast is unchecked: the label must stay the first item of this row.
  static_cast<QLabel*>(top->itemAt(0)->widget())->setText(QStringLiteral("Journal du jour"));
  top->addStretch(1);
  summary_ = Theme::label(QString(), {.colour = Theme::secondary()});
  summary_->setObjectName(QStringLiteral("stationJournalSummary"));
  top->addWidget(summary_);
  journal->content()->addLayout(top);
  noCards_ = Theme::label(QString(), {.colour = Theme::secondary()});
  noCards_->setText(QStringLiteral("Aucune carte aujourd'hui."));
  journal->addWidget(noCards_);
  // Holds the journal's rows and nothing else, because showState empties it at each redraw;
  // noCards_ sits outside it and so survives.
  rows_ = new QVBoxLayout;
  journal->content()->addLayout(rows_);
  column->addWidget(journal);

  // Footer.
  auto* footer = new QHBoxLayout;
  auto* note = Theme::label(QString(), {.size = 11, .colour = Theme::secondary()});
  note->setText(
      QStringLiteral("Rien n'est jamais effacé, ni sur la carte ni sur le disque. Un fichier déjà archivé "
                     "n'est pas recopié ; les nouveaux le sont toujours."));
  note->setWordWrap(true);
  footer->addWidget(note, 1);
  stop_ = new QPushButton(QStringLiteral("Arrêter la station"));
  stop_->setObjectName(QStringLiteral("stopStation"));
  footer->addWidget(stop_);
  column->addLayout(footer);
  // Handed to it by the set-up's start button as it hides, or by the screen's opening, the next Space would stop
  // the station just started.
  KeyboardFocus::onlyByChoice(stop_, [this] { boxPanel_->setFocus(Qt::OtherFocusReason); });
  // Only the switch is changed: disk, folder and project stay for the next start. The page itself
  // turns to the set-up through settingsChanged.
  connect(stop_, &QPushButton::clicked, this,
          [this] { parts_.settings.changeSettings([](AppSettings& s) { s.archiveStation = false; }); });

  setup_ = new ArchiveStationSetup(parts_.settings, parts_.disks);
  page.column->addWidget(station_);
  // Centred at most 620 wide: a row of its own with room on both sides.
  setupRow_ = new QWidget;
  auto* centred = new QHBoxLayout(setupRow_);
  centred->setContentsMargins(0, 0, 0, 0);
  centred->addStretch(1);
  // The set-up claims 100 of 102 parts, up to its maximum. In a row 1020 wide its share would be
  // 1000; held at 620, it leaves 200 on each side.
  centred->addWidget(setup_, 100);
  centred->addStretch(1);
  page.column->addWidget(setupRow_);
  page.column->addStretch(1);

  connect(&parts_.settings, &SettingsModel::settingsChanged, this, &ArchiveStationView::refresh);
  connect(&parts_.imports, &ImportsModel::jobsChanged, this, &ArchiveStationView::refresh);
  connect(&parts_.disks, &DisksModel::volumesChanged, this, &ArchiveStationView::refresh);
  connect(&parts_.disks, &DisksModel::netSpaceChanged, this, &ArchiveStationView::refresh);
  connect(&parts_.intake, &CardIntakeController::stationReadingChanged, this, &ArchiveStationView::refresh);
  connect(&parts_.library, &LibraryModel::indexVersionChanged, this, &ArchiveStationView::refresh);
  refresh();
}

void ArchiveStationView::draw(bool read) {
  const AppSettings& s = parts_.settings.settings();
  station_->setVisible(s.archiveStation);
  setupRow_->setVisible(!s.archiveStation);
  // While the station is off nothing is drawn or read, and box_ keeps its last value;
  // settingsChanged brings the redraw when it is turned on.
  if (!s.archiveStation) return;
  Shown shown;
  shown.jobs = parts_.imports.jobs();
  shown.reading = parts_.intake.stationReading();
  shown.disk = parts_.disks.firstExternal(s.stationDisk);
  // A local disk's free space is used only if it was measured at this very root. After a change of
  // disk, free stays empty until the new read is in, so the old disk's figure never shows under
  // the new name.
  if (shown.disk && shown.disk->rootPath) {
    if (shown.disk->isNetwork())
      shown.free = parts_.disks.networkSpace(*shown.disk).free;  // cached, measured in the background
    else if (freeFor_ == shown.disk->rootPath)
      shown.free = free_;
  }
  shown.ingests = ingests_;
  showState(shown);
  // Comes after the drawing, so the page shows the last known values at once instead of waiting
  // for the disk.
  if (read) readInBackground(shown.disk);
}

void ArchiveStationView::readInBackground(const std::optional<VolumeIdentity>& disk) {
  // One read at a time. Three signals during a read set the flag once, and one more read follows,
  // not three.
  if (reading_) {
    readAgain_ = true;  // once the read under way is in
    return;
  }
  reading_ = true;
  std::optional<QString> root;
  // A network disk is left out, as draw() takes its space from the disks model; the imports are
  // read all the same.
  if (disk && disk->rootPath && !disk->isNetwork()) root = disk->rootPath;
  struct Read {
    std::optional<QString> root;
    std::optional<qint64> free;
    QList<IngestRecord> ingests;
  };
  // The work gets its own copies and no `this`, so it never touches the view's members; only the
  // second lambda does.
  Async::run(
      this,
      [db = parts_.library.db(), root] {
        Read r;
        // Goes back with the figure, so that draw() can tell which disk it belongs to even if the
        // station's disk changed during the read.
        r.root = root;
        if (root) r.free = DisksModel::readSpace(*root).free;
        if (db) {
          try {
            r.ingests = db->ingests(500);
          } catch (const std::exception&) {
            // A failed read gives an empty list, as when no library is open: the journal then has
            // no rows.
            r.ingests.clear();
          }
        }
        return r;
      },
      [this](Read r) {
        // Must come before refresh() below: with it still true, the new request would only set
        // readAgain_ and no read would start again.
        reading_ = false;
        // Compared before the members are overwritten. Unchanged values cause no redraw, which
        // would rebuild the journal's rows for nothing.
        const bool changed = freeFor_ != r.root || free_ != r.free || ingests_ != r.ingests;
        freeFor_ = r.root;
        free_ = r.free;
        ingests_ = std::move(r.ingests);
        // The flag is cleared as it is tested; left true, each read would start the next without
        // end. draw(false) starts no read, for the same reason.
        if (std::exchange(readAgain_, false))
          refresh();
        else if (changed)
          draw(false);
      });
}

// Draws what it is given, so a caller can show any state without the model being in it; only the
// project and the space alert still come from the settings. It does not choose between station and
// set-up, which is draw()'s part.
void ArchiveStationView::showState(const Shown& shown) {
  const AppSettings& s = parts_.settings.settings();
  const QList<ImportJob>& jobs = shown.jobs;
  const std::optional<VolumeIdentity>& disk = shown.disk;
  project_->setText(s.stationProject);
  const std::optional<StationBox::Line> line =
      disk ? StationBox::diskLine(disk->name, shown.free, StationBox::averageCard(jobs), s.spaceAlertGB,
                                  &FrenchCounts::bytes)
           : std::nullopt;
  const QString lineStyle = QStringLiteral("font-size: 13px; font-weight: 600; color: %1;");
  if (line) {
    diskLine_->setText(line->text);
    diskLine_->setStyleSheet(lineStyle.arg(Theme::css(colour(line->colour))));
  } else {
    diskLine_->setText(QStringLiteral("Disque d'archive débranché"));
    diskLine_->setStyleSheet(lineStyle.arg(Theme::css(Theme::red())));
  }

  const QStringList& reading = shown.reading;
  // Kept in a member so that shownBox() returns exactly what is on screen.
  box_ = StationBox::box(disk.has_value(), jobs, reading);
  const QColor c = colour(box_.colour);
  // The radius is half the label's fixed side of 110, which makes the square a circle: change both
  // together.
  circle_->setStyleSheet(QStringLiteral("background: %1; border-radius: 55px;").arg(Theme::css(c)));
  circle_->setPixmap(Icons::pixmap(box_.symbol, 46, Theme::bg()));
  QColor glow = c;
  // Set on a copy, since c must stay opaque for the title.
  glow.setAlphaF(0.6);
  glow_->setColor(glow);
  title_->setText(box_.title);
  title_->setStyleSheet(QStringLiteral("font-size: 36px; font-weight: 900; color: %1;").arg(Theme::css(c)));
  sentence_->setText(box_.sentence);
  // The panel takes the keyboard, so its name follows each redraw: title and sentence joined by "
  // : ", or the title alone so that no colon is left hanging.
  boxPanel_->setAccessibleName(box_.sentence.isEmpty() ? box_.title
                                                       : box_.title + QStringLiteral(" : ") + box_.sentence);

  const std::optional<StationBox::Line> put = StationBox::boxLine(jobs, reading);
  boxLine_->setVisible(put.has_value());
  if (put) {
    boxLine_->setText(put->text);
    boxLine_->setStyleSheet(
        QStringLiteral("font-size: 20px; font-weight: bold; color: %1;").arg(Theme::css(colour(put->colour))));
  }

  // Midnight, local time, taken anew at each redraw: the journal passes to the new day with the
  // first redraw after midnight.
  const QDateTime today(QDate::currentDate(), QTime(0, 0));
  const QList<IngestRecord> rows = StationBox::journal(shown.ingests, s.stationProject, today);
  summary_->setText(StationBox::journalSummary(rows));
  noCards_->setVisible(rows.isEmpty());
  clearLayout(rows_);
  for (const IngestRecord& r : rows) {
    // Any status other than complete counts as not archived, with the red dot and text.
    const bool done = r.status == IngestRecord::Status::complete;
    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    line->addWidget(new ColourDot(done ? Theme::greenDot() : Theme::red(), 12, QSize(12, 12), nullptr));
    auto* hour = Theme::label(StationBox::hourText(r.date), {.size = 12, .colour = QColor()});
    // Digits of equal width and a minimum width keep the card names aligned from row to row.
    hour->setStyleSheet(QStringLiteral("font-family: monospace;"));
    hour->setMinimumWidth(54);
    line->addWidget(hour);
    auto* card =
        Theme::label(r.cardLabel.value_or(QStringLiteral("Carte")), {.weight = QFont::DemiBold, .colour = QColor()});
    line->addWidget(card);
    auto* camera = Theme::label(r.camera, {.colour = Theme::secondary()});
    line->addWidget(camera);
    line->addStretch(1);
    auto* state = Theme::label(done ? QStringLiteral("Archivée") : QStringLiteral("Pas archivée"),
                               {.weight = QFont::DemiBold, .colour = done ? Theme::green() : Theme::red()});
    line->addWidget(state);
    rows_->addLayout(line);
  }
  // A card being copied blocks stopping; the redraw that follows jobsChanged frees the button once
  // no job runs.
  stop_->setEnabled(!StationBox::runningJob(jobs));
}
