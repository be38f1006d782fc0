/*
 * Shows one scrolling page with the copies running on this computer, then a tile for each editing
 * station the event share has seen, with warnings where a disk, a file or a copy is in trouble.
 * The constructor builds the fixed frame and points the signals of the share, settings, event
 * controller, imports and studio at redrawSoon_, whose callback is redraw(). redraw() reads its
 * sources anew through parts_ and readers_, empties both lists and fills them again, calling
 * stationTile() for each station. No timer runs here, so a station that goes silent is shown as
 * such on the next pass.
 */
#include "app/screens/event/stations_view.h"

#include "app/event/event_controller.h"
#include "app/event/event_share.h"
#include "app/event/studio_controller.h"
#include "app/model/imports_model.h"
#include "app/model/library_model.h"
#include "app/model/settings_model.h"
#include "app/screens/event/transfer_row.h"
#include "app/screens/shell/clear_layout.h"
#include "app/screens/shell/colour_dot.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/panel.h"
#include "app/screens/shell/rounded_box.h"
#include "app/screens/shell/scrolling_page.h"
#include "app/screens/shell/section_label.h"
#include "app/screens/shell/theme.h"
#include "common/french_counts.h"
#include "common/french_dates.h"
#include "common/platform_words.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A label with its symbol before it, both in one colour.
QWidget* symbolText(const QString& symbol, const QString& text, const QColor& colour, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(4);
  auto* icon = new QLabel(row);
  // The pixmap is drawn for the row's device pixel ratio, so that the symbol stays sharp on a
  // high-density screen.
  icon->setPixmap(Icons::pixmap(symbol, 12, colour, row->devicePixelRatioF()));
  h->addWidget(icon);
  auto* label = Theme::label(text, {12, QFont::Normal, colour}, row);
  label->setObjectName(QStringLiteral("text"));
  h->addWidget(label);
  return row;
}

}  // namespace

// The message decides alone: without one there is no text, even if a retry time is set. With a
// message but no retry time, the message stands as it is. redraw() hides its label on nullopt.
std::optional<QString> StationsView::syncFailureText(const StudioController& studio) {
  if (!studio.message()) return std::nullopt;
  QString text = *studio.message();
  // Rounds up to whole seconds, so that a wait still running does not read as 0 s: 1 ms gives 1,
  // 1000 ms gives 1, 1001 ms gives 2. Only a wait of exactly 0 ms gives 0.
  if (const std::optional<int> ms = studio.retryInMs())
    text += QStringLiteral(" Nouvel essai dans ") + QString::number((*ms + 999) / 1000) + QStringLiteral(" s.");
  return text;
}

// Goes by position in the list, not by date: the end of the list comes out first. Six imports a to
// f start at index 2 and give f, e, d, c; with three, the start is held at 0 and all three come
// back reversed. An empty list stays empty.
QList<StationStatus::Import> StationsView::lastImports(const QList<StationStatus::Import>& imports) {
  QList<StationStatus::Import> last = imports.mid(std::max<qsizetype>(imports.size() - 4, 0));
  std::reverse(last.begin(), last.end());
  return last;
}

// Only the frame is made here, with its labels still empty; texts, visibility and rows are set by
// redraw().
StationsView::StationsView(const EventParts& parts, QWidget* parent)
    : QWidget(parent), parts_(parts), redrawSoon_(this, [this] { redraw(); }) {
  setObjectName(QStringLiteral("stationsView"));
  // redraw() takes the running copies and the time through these two functions instead of asking
  // the share itself.
  readers_.transfers = [this] { return parts_.share.transfers(); };
  readers_.now = [this] {
    const EventShare::Services& s = parts_.share.services();
    // The share's own clock comes first, so that a station's age is judged by the same time the
    // share uses; the system's UTC time serves only when the share has none.
    return s.now ? s.now() : QDateTime::currentDateTimeUtc();
  };

  const ScrollingPage page = scrollingPage(this, QMargins(28, 24, 28, 24), 18);
  page.scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

  auto* header = new QVBoxLayout;
  header->setSpacing(4);
  header->addWidget(Theme::label(QStringLiteral("Postes et transferts"), {24, QFont::Bold}, page.page));
  intro_ = Theme::label(QString(), {12, QFont::Normal, Theme::secondary(), true, true}, page.page);
  intro_->setObjectName(QStringLiteral("intro"));
  header->addWidget(intro_);
  problem_ = Theme::label(QString(), {12, QFont::DemiBold, Theme::orange(), true, true}, page.page);
  problem_->setObjectName(QStringLiteral("problem"));
  header->addWidget(problem_);
  twoWriters_ = Theme::label(QString(), {12, QFont::DemiBold, Theme::orange(), true, true}, page.page);
  twoWriters_->setObjectName(QStringLiteral("twoWriters"));
  header->addWidget(twoWriters_);
  conflicts_ = Theme::label(QString(), {12, QFont::DemiBold, Theme::orange(), true, true}, page.page);
  conflicts_->setObjectName(QStringLiteral("conflicts"));
  header->addWidget(conflicts_);
  page.column->addLayout(header);

  auto* copies = new Panel(page.page);
  copies->setObjectName(QStringLiteral("copies"));
  copies->addWidget(new SectionLabel(PlatformWords::apply(QStringLiteral("Copies en cours sur ce Mac")), copies));
  // The rows get a layout of their own inside the panel. Emptying and refilling it leaves the
  // section label above and the two warnings below in place; rows added straight to the panel
  // would land under the warnings.
  copiesList_ = new QVBoxLayout;
  copiesList_->setSpacing(12);
  copies->content()->addLayout(copiesList_);
  syncProblem_ = Theme::label(QString(), {12, QFont::DemiBold, Theme::orange(), true, true}, copies);
  syncProblem_->setObjectName(QStringLiteral("syncProblem"));
  copies->addWidget(syncProblem_);
  untransferable_ = Theme::label(QString(), {12, QFont::DemiBold, Theme::orange(), true, true}, copies);
  untransferable_->setObjectName(QStringLiteral("untransferable"));
  copies->addWidget(untransferable_);
  copies_ = copies;
  page.column->addWidget(copies);

  auto* stations = new Panel(page.page);
  stations->setObjectName(QStringLiteral("stations"));
  stations->addWidget(new SectionLabel(QStringLiteral("Postes de montage"), stations));
  stationsList_ = new QVBoxLayout;
  stationsList_->setSpacing(10);
  stations->content()->addLayout(stationsList_);
  unreached_ = Theme::label(QString(), {12, QFont::DemiBold, Theme::orange(), true, true}, stations);
  unreached_->setObjectName(QStringLiteral("unreached"));
  stations->addWidget(unreached_);
  stations_ = stations;
  page.column->addWidget(stations);

  closing_ = Theme::label(
      PlatformWords::apply(QStringLiteral(
          "Les cartes importées sur un poste sont recopiées vers les autres disques par l'ordinateur central (écran « "
          "Ordinateur central : synchro ») dès qu'elles arrivent (le disque d'un poste relié est ajouté tout seul).")),
      {12, QFont::Normal, Theme::secondary(), true}, page.page);
  closing_->setObjectName(QStringLiteral("closingHint"));
  page.column->addWidget(closing_);
  // Takes up the height left over, so that the panels stay at the top of a tall window instead of
  // spreading out.
  page.column->addStretch(1);

  EventShare& share = parts_.share;
  // A braced list of signals needs them all to have the same signature; one with other arguments
  // needs a connect of its own. With this view as context, the connections end when it is
  // destroyed.
  for (auto signal : {&EventShare::changed, &EventShare::statusChanged, &EventShare::stationsChanged})
    connect(&share, signal, this, [this] { redrawSoon_.request(); });
  connect(&parts_.settings, &SettingsModel::settingsChanged, this, [this] { redrawSoon_.request(); });
  for (auto signal : {&EventController::changed, &EventController::progressChanged})
    connect(&parts_.events, signal, this, [this] { redrawSoon_.request(); });
  // The copies of this computer: card imports, mirror and archive copies, the editing stations' sync.
  connect(&parts_.imports, &ImportsModel::jobsChanged, this, [this] { redrawSoon_.request(); });
  for (auto signal : {&StudioController::changed, &StudioController::progressChanged})
    connect(&parts_.studio, signal, this, [this] { redrawSoon_.request(); });
  // The first pass is drawn directly, so the page is filled before any signal comes. It must stay
  // after the widgets above are made, since redraw() writes to them without checking.
  redraw();
}

// Fixed labels are only given new text, while the rows of both lists are made again on each pass:
// do not keep a pointer to a row or a tile from one pass to the next.
void StationsView::redraw() {
  const EventShare& share = parts_.share;
  // The heading says what this computer is in the shoot: only a central computer publishes for the stations.
  const AppSettings& settings = parts_.settings.settings();
  const QString name = parts_.events.editorName();
  // Studio mode wins over the role: with it on, a station set as monteur still reads as the
  // central. The name is joined outside PlatformWords::apply, so it is shown as it was entered.
  if (settings.studioMode || settings.eventRole == StationRole::central)
    intro_->setText(PlatformWords::apply(QStringLiteral("Ce Mac est l'ordinateur central (")) + name +
                    QStringLiteral("). Il publie l'état de l'événement toutes les 5 secondes pour les postes de "
                                   "montage."));
  else if (settings.eventRole == StationRole::monteur)
    intro_->setText(PlatformWords::apply(QStringLiteral("Ce Mac est un poste de montage (")) + name +
                    QStringLiteral("). L'ordinateur central publie l'état de l'événement toutes les 5 secondes."));
  else
    intro_->setText(PlatformWords::apply(QStringLiteral("Ce Mac travaille seul sur ce tournage (")) + name +
                    QStringLiteral(") : aucun poste de montage ne le suit."));
  // Text and visibility are set together here and for the warnings below, so that a problem that
  // has gone leaves neither an old text nor an empty line.
  problem_->setText(share.problem().value_or(QString()));
  problem_->setVisible(share.problem().has_value());
  twoWriters_->setText(share.twoWriters().value_or(QString()));
  twoWriters_->setVisible(share.twoWriters().has_value());
  conflicts_->setText(share.stationConflicts().join(QLatin1Char('\n')));
  conflicts_->setVisible(!share.stationConflicts().isEmpty());

  // Must come before the rows are added, otherwise each pass would add its rows under those of the
  // last.
  clearLayout(copiesList_);
  const QList<EventStatus::Transfer> transfers = readers_.transfers();
  if (transfers.isEmpty()) {
    // No copy running is not every station in step: what the sync still has to do, what a station still lacks,
    // or what cannot be known is said instead.
    QString idle = QStringLiteral("Aucune copie en cours.");
    // The plain idle sentence gives way only when an event is open, the studio has a summary for
    // its project and that summary's level is 1 or more; level 0 keeps it.
    if (const std::optional<EventRecord>& ev = parts_.library.event())
      if (const std::optional<StudioController::Summary> summary = parts_.studio.summary(ev->project);
          summary && summary->level >= 1)
        idle = summary->text + QLatin1Char('.');
    auto* none = Theme::label(idle, {13, QFont::Normal, Theme::secondary()});
    none->setObjectName(QStringLiteral("noCopy"));
    copiesList_->addWidget(none);
  }
  for (const EventStatus::Transfer& t : transfers) copiesList_->addWidget(new TransferRow(t));
  // A copy to the stations that failed: its reason, and when it is tried again.
  const std::optional<QString> failure = syncFailureText(parts_.studio);
  syncProblem_->setText(failure.value_or(QString()));
  syncProblem_->setVisible(failure.has_value());
  QStringList uncarried;
  // With no event open, or a project the studio has no entry for, the list stays empty and the
  // label is hidden.
  if (const std::optional<EventRecord>& ev = parts_.library.event())
    uncarried = parts_.studio.status().value(ev->project).untransferable;
  untransferable_->setText(uncarried.isEmpty() ? QString() : ShareTexts::untransferable(uncarried, true));
  untransferable_->setVisible(!uncarried.isEmpty());

  clearLayout(stationsList_);
  const QList<StationStatus>& stations = share.stations();
  if (stations.isEmpty()) {
    auto* none = Theme::label(PlatformWords::apply(QStringLiteral(
                                  "Aucun poste vu pour l'instant. Sur chaque Mac de montage : même dossier partagé "
                                  "(Réglages › Relier les Mac "
                                  "› Inventaire partagé), Tournage sur ce projet, rôle « poste de montage ».")),
                              {12, QFont::Normal, Theme::secondary(), true});
    none->setObjectName(QStringLiteral("noStation"));
    stationsList_->addWidget(none);
  }
  // Read once for the whole pass, so that the tiles and the count of connected stations below
  // agree, even for a station right at the limit.
  const QDateTime now = readers_.now();
  for (const StationStatus& s : stations) stationsList_->addWidget(stationTile(s, now));
  // A station that linked itself to this computer by address is not found here, so nothing links back to its
  // disk: each station works on a disk of its own, and fewer of them reached than stations seen says so.
  // A station that stopped or left took its disk with it: only the connected ones count.
  std::optional<QString> unreached;
  QList<StationStatus> here;
  for (const StationStatus& s : stations)
    if (EventExchange::connected(s.updated, now)) here << s;
  const std::optional<EventRecord>& ev = parts_.library.event();
  // Three conditions: an event is open, at least one station is connected, and this computer is a
  // central one, by studio mode or by role. The test is the same as for the first heading above;
  // change them together.
  if (ev && !here.isEmpty() && (settings.studioMode || settings.eventRole == StationRole::central)) {
    const qsizetype reached = parts_.studio.disks(ev->project).network().size();
    // Compares two numbers, not names. With three stations connected and two disks reached the
    // warning shows; with three and three it does not.
    if (reached < here.size()) {
      const QString how = PlatformWords::apply(QStringLiteral(
          " Un poste relié à ce Mac par son adresse se relie en retour d'ici : Réglages › Relier les Mac › « Relier un "
          "Mac qui n'est pas sur place », avec le nom ou l'adresse du poste."));
      // One station connected and fewer disks than that means none is reached, so the missing disk
      // is surely this station's and it can be named. With two or more, the numbers do not tell
      // which one is missing, so only the counts are given.
      if (here.size() == 1)
        unreached = QStringLiteral("Le disque du poste « ") + here.first().name +
                    PlatformWords::apply(QStringLiteral(" » n'est pas relié à ce Mac : ses cartes ne sont pas "
                                                        "recopiées ici, ni les autres vers lui.")) +
                    how;
      else
        unreached =
            FrenchCounts::of(here.size(), QStringLiteral("poste connecté"), QStringLiteral("postes connectés")) +
            QStringLiteral(", ") +
            FrenchCounts::of(reached, QStringLiteral("disque de poste relié"),
                             QStringLiteral("disques de poste reliés")) +
            PlatformWords::apply(QStringLiteral(" à ce Mac : rien n'est recopié entre ce Mac et un poste "
                                                "dont le disque n'est pas relié.")) +
            how;
    }
  }
  unreached_->setText(unreached.value_or(QString()));
  unreached_->setVisible(unreached.has_value());

  // Follows studio mode alone: a computer that is central by its role only gets the central
  // heading but not this hint.
  closing_->setVisible(parts_.settings.settings().studioMode);
}

// The tile is made without a parent and gets one when the caller adds it to stationsList_, so a
// caller that does not place it has to delete it. The time is passed in, not read here.
QWidget* StationsView::stationTile(const StationStatus& s, const QDateTime& now) {
  auto* tile = new RoundedBox(10, Theme::tile(), Theme::tile());
  tile->setObjectName(QStringLiteral("stationTile"));
  // All tiles share one object name; this property tells which station a tile stands for.
  tile->setProperty("station", s.name);
  auto* column = new QVBoxLayout(tile);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(8);

  // Milliseconds, so that 59.9 s is still connected.
  const bool connected = EventExchange::connected(s.updated, now);
  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  const QColor dotColour = connected ? Theme::greenDot() : Theme::secondary();
  auto* dot = new ColourDot(dotColour, 9, QSize(9, 18), tile);
  dot->setObjectName(QStringLiteral("freshness"));
  // Keeps the dot's colour readable as a name such as "#rrggbb", without having to look at the
  // pixels.
  dot->setProperty("colour", dotColour.name());
  top->addWidget(dot);
  auto* name = Theme::label(s.name, {15, QFont::Bold, Theme::text(), false, true}, tile);
  name->setObjectName(QStringLiteral("name"));
  top->addWidget(name);
  auto* seen = Theme::label(connected ? QStringLiteral("connecté")
                                      : QStringLiteral("vu à ") + FrenchDates::hourMinute(s.updated),
                            {13, QFont::Normal, Theme::secondary()}, tile);
  seen->setObjectName(QStringLiteral("seen"));
  top->addWidget(seen);
  top->addStretch(1);
  if (s.workDisk) {
    QString text = *s.workDisk + QStringLiteral(" · ");
    if (s.workFree) text += FrenchCounts::bytes(*s.workFree) + QStringLiteral(" libres");
    auto* disk = Theme::label(text, {12, QFont::Normal, Theme::secondary(), false, true}, tile);
    disk->setObjectName(QStringLiteral("workDisk"));
    top->addWidget(disk);
  }
  // Three cases: reachable, unreachable, and not reported. The last adds nothing, so that a
  // station which said nothing about Resolve is not shown as having lost it.
  if (s.resolveReachable) {
    QWidget* resolve =
        *s.resolveReachable
            ? symbolText(QStringLiteral("checkmark.circle"), QStringLiteral("Resolve connecté"), Theme::green(), tile)
            : symbolText(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Resolve : serveur injoignable"),
                         Theme::orange(), tile);
    resolve->setObjectName(QStringLiteral("resolve"));
    top->addWidget(resolve);
  }
  column->addLayout(top);

  // Taken by value on purpose: speed and end may be blanked below, and the station's record is
  // const and must keep what was published.
  for (EventStatus::Transfer t : s.transfers) {
    // A station gone silent says nothing more of its copy: where it got to stays, no speed nor end is claimed.
    if (!connected) {
      t.speed = 0;
      t.finishAt.reset();
    }
    column->addWidget(new TransferRow(t, tile));
  }

  // The station's own count against this computer's manifest, as its screen says it. Its last count may predate
  // the files the sync is carrying to the stations now: while it runs, it is not said to have them all.
  const std::optional<EventRecord>& ev = parts_.library.event();
  // True only when the studio is busy with the very project that is open; work on another project
  // does not hold back the line below.
  const bool carrying = ev && parts_.studio.busy() == ev->project;
  // While the sync runs, a count of 0 missing files adds no line, but a count of 3 is still shown.
  // Once it stops, 0 gives "A tous les fichiers". A station that is not connected, or gave no
  // count, gets no line at all.
  if (s.lacking && connected && (s.lacking->files >= 1 || !carrying)) {
    QString text = QStringLiteral("A tous les fichiers");
    if (s.lacking->files >= 1) {
      text = QStringLiteral("Il lui manque ") + FrenchCounts::of(s.lacking->files, QStringLiteral("fichier"));
      // The size is added only from 1 byte up, so that missing files of no known weight are shown
      // by their number alone.
      if (s.lacking->bytes >= 1) text += QStringLiteral(" \u00B7 ") + FrenchCounts::bytes(s.lacking->bytes);
    }
    auto* lacking =
        Theme::label(text,
                     {12, QFont::Normal, s.lacking->files >= 1 ? Theme::orange() : Theme::secondary(), false, true},
                     tile);
    lacking->setObjectName(QStringLiteral("lacking"));
    column->addWidget(lacking);
  }

  // At most four lines, the last of the list on top; a station without imports adds none.
  for (const StationStatus::Import& i : lastImports(s.imports)) {
    QString text = FrenchDates::hourMinute(i.date) + QStringLiteral(" · ") + i.title;
    // An incomplete import is told in words as well as in red, so that the line does not rest on
    // colour alone.
    if (!i.ok) text += QStringLiteral(" · incomplet");
    auto* line = Theme::label(text, {12, QFont::Normal, i.ok ? Theme::secondary() : Theme::red(), false, true}, tile);
    line->setObjectName(QStringLiteral("import"));
    column->addWidget(line);
  }
  return tile;
}
