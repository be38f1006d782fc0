/*
 * Shows the disk screen and keeps it in step with the models. refresh() draws from memory, mixing
 * the live volumes, scans and checks with loaded_, the result of the last reads; reload() makes
 * those reads on the pool, replaces loaded_ and calls refresh() again. A reload starts when the
 * key worked out in refresh() changes, and after a change asked on this screen. The lists of
 * disks, projects and copies remember what they last showed and skip an equal redraw. Writes go
 * through recorded() on the pool and end in afterChange().
 */
#include "app/screens/diskmap/disk_map_view.h"
#include "app/screens/shell/closing_file_dialog.h"
#include "app/screens/shell/scrolling_page.h"

#include "app/screens/diskmap/archives_panel.h"
#include "app/screens/diskmap/disk_map_widgets.h"
#include "app/screens/diskmap/disk_panel.h"
#include "app/cards/library_guard.h"
#include "app/model/disks_model.h"
#include "app/model/library_model.h"
#include "app/model/settings_model.h"
#include "app/model/window_model.h"
#include "app/screens/import/screen_widgets.h"
#include "common/shown_name.h"
#include "core/volumes/twin_disks.h"
#include "common/platform_words.h"
#include "common/vantel_error.h"
#include "core/database/database_error.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/keyboard_focus.h"
#include "app/screens/shell/panel.h"
#include "app/screens/shell/theme.h"
#include "platform/async.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

using ScreenWidgets::label;
using ScreenWidgets::wrappingLabel;

namespace {

std::optional<VolumeRecord> recordOf(const QList<VolumeRecord>& known, const QString& uuid) {
  for (const VolumeRecord& r : known)
    if (r.uuid == uuid) return r;
  return std::nullopt;
}

QWidget* headLine(const QString& title, QWidget* right, QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(label(title, 14, QFont::Bold, Theme::text(), w));
  row->addStretch(1);
  if (right) {
    // The widget may come without a parent; the line takes it over and deletes it with itself.
    right->setParent(w);
    row->addWidget(right);
  }
  return w;
}

// A change asked here that the library does not record is said here, on the pool: the words read the library's disk.
template <typename Body>
QStringList recorded(const std::shared_ptr<AppDatabase>& db, const QString& what, Body&& body) {
  // Empty means the change was recorded; otherwise afterChange() reports the first line. Without a
  // database the body is not run, which is why the bodies passed here use db without a test of
  // their own.
  QStringList told;
  if (!db)
    told << LibraryGuard::onScreen(what, VantelError(QStringLiteral("la mémoire de l'app n'est pas ouverte")),
                                   LibraryGuard::Copies::notVerified);
  else
    LibraryGuard::dbTry(what, std::forward<Body>(body), LibraryGuard::Copies::notVerified, &told);
  return told;
}

QHBoxLayout* buttonRow(QVBoxLayout* into) {
  auto* row = new QHBoxLayout;
  // The stretch comes first, so buttons added later are pushed to the right.
  row->addStretch(1);
  into->addLayout(row);
  return row;
}

}  // namespace

DiskMapView::DiskMapView(const DiskMap::Parts& parts, DiskMap::Services services, EjectControl eject, QWidget* parent)
    : QWidget(parent), parts_(parts), services_(std::move(services)), eject_(std::move(eject)) {
  setObjectName(QStringLiteral("diskMapView"));
  const ScrollingPage scrolling = scrollingPage(this, {28, 24, 28, 28}, 16);
  QWidget* column = scrolling.page;
  QVBoxLayout* col = scrolling.column;

  // Header.
  auto* header = new QWidget(column);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 0, 0, 0);
  auto* left = new QVBoxLayout;
  left->setSpacing(4);
  title_ = label(QStringLiteral("Mes disques"), 24, QFont::Bold, Theme::text(), header);
  left->addWidget(title_);
  left->addWidget(wrappingLabel(QStringLiteral("Branche tes anciens disques un par un. Lecture seule : rien n'est "
                                               "renommé, déplacé ni supprimé."),
                                13, QFont::Normal, Theme::secondary(), header));
  headerRow->addLayout(left, 1);
  auto* right = new QVBoxLayout;
  right->setSpacing(2);
  right->addStretch(1);
  count_ = label(QString(), 15, QFont::Bold, Theme::text(), header);
  count_->setObjectName(QStringLiteral("diskCount"));
  count_->setAlignment(Qt::AlignRight);
  countLine_ = label(QString(), 11, QFont::Normal, Theme::secondary(), header);
  countLine_->setObjectName(QStringLiteral("diskCountLine"));
  countLine_->setAlignment(Qt::AlignRight);
  right->addWidget(count_, 0, Qt::AlignRight);
  right->addWidget(countLine_, 0, Qt::AlignRight);
  headerRow->addLayout(right);
  col->addWidget(header);
  readFailure_ = wrappingLabel(QString(), 13, QFont::Normal, Theme::orange(), column);
  readFailure_->setObjectName(QStringLiteral("libraryReadFailure"));
  readFailure_->hide();
  col->addWidget(readFailure_);

  auto* panels = new QWidget(column);
  // Holds the disk panels and nothing else, so that refreshPanels() can read a panel's index here
  // as its place in the list of disks.
  panelsBox_ = new QVBoxLayout(panels);
  panelsBox_->setContentsMargins(0, 0, 0, 0);
  panelsBox_->setSpacing(16);
  col->addWidget(panels);

  auto* noDisk = new Panel(column);
  noDisk->addWidget(label(QStringLiteral("Branche un ancien disque pour le lire. Il sera lu sans rien y changer."), 13,
                          QFont::Normal, Theme::secondary(), noDisk));
  noDisk_ = noDisk;
  noDisk_->setObjectName(QStringLiteral("noDiskPanel"));
  col->addWidget(noDisk_);

  // The panel keeps a reference to the services, so it is given the member and not the
  // constructor's argument, which has been moved from.
  archives_ = new ArchivesPanel(
      services_,
      [this](const QString& uuid, const QString& prefix, auto done) { readGroup(uuid, prefix, std::move(done)); },
      column);
  col->addWidget(archives_);

  // Projects on the left; the known disks above the memory copies on the right.
  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(16);
  auto* projects = new Panel(column);
  projects->setObjectName(QStringLiteral("projectsPanel"));
  projectsBox_ = projects->content();
  bottom->addWidget(projects, 1, Qt::AlignTop);
  auto* rightColumn = new QVBoxLayout;
  rightColumn->setSpacing(16);
  auto* disks = new Panel(column);
  disks->setObjectName(QStringLiteral("disksPanel"));
  disksBox_ = disks->content();
  disksBox_->setSpacing(8);
  auto* copies = new Panel(column);
  copies->setObjectName(QStringLiteral("indexPanel"));
  copiesBox_ = copies->content();
  copiesBox_->setSpacing(8);
  rightColumn->addWidget(disks);
  rightColumn->addWidget(copies);
  rightColumn->addStretch(1);
  bottom->addLayout(rightColumn, 1);
  col->addLayout(bottom);
  col->addStretch(1);

  // The head line of the disk list stays; its rows follow it.
  auto* declare = new QPushButton(QStringLiteral("+ Disque à brancher"));
  declare->setObjectName(QStringLiteral("declareButton"));
  connect(declare, &QPushButton::clicked, this, &DiskMapView::openDeclare);
  // This becomes item 0; refreshDiskList() clears from item 1 on and takes a count above one to
  // mean that rows are there.
  disksBox_->addWidget(headLine(QStringLiteral("Mes disques"), declare, disks));

  // The first function answers changes of state, the second a staged restore, which asks the user
  // to close the app before the restored memory is used.
  DiskMap::watch(
      parts_, services_, this, [this] { refresh(); },
      [this] {
        auto* alert =
            new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Mémoire restaurée"),
                            QStringLiteral("Vantel va se fermer. Relance-la pour utiliser la mémoire restaurée."),
                            QMessageBox::Ok, this);
        alert->setObjectName(QStringLiteral("restoredAlert"));
        // open() returns at once, so the alert has to delete itself, and quitting hangs on the
        // finished signal, which comes whichever way the alert is closed.
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->setWindowModality(Qt::WindowModal);
        connect(alert, &QMessageBox::finished, this, [this] {
          if (services_.quit) services_.quit();
        });
        alert->open();
      });
  refresh();
}

DiskMapView::~DiskMapView() = default;

// Collects on the GUI thread what the models hold, reads on the pool, and comes back with one
// Loaded. The pool's function captures copies and not this, since the view and its models belong
// to the GUI thread and the view may be gone before the reads end.
void DiskMapView::reload() {
  // Reads may overlap: if reload 5 starts while 4 is running, 4 finds ticket_ at 5 and is dropped,
  // whichever of them ends first.
  const int ticket = ++ticket_;
  // The shared pointer keeps the database alive for the length of the reads.
  const std::shared_ptr<AppDatabase> db = parts_.library.db();
  const QStringList folders = parts_.settings.settings().indexBackupFolders;
  QList<VolumeIdentity> connected =
      DiskMapTexts::mountedExternal(parts_.disks.volumes(), parts_.settings.settings().archiveDisks);
  QList<VolumeIdentity> mounted = parts_.disks.volumes();
  QList<DiskRole> archives = services_.allArchiveDisks();
  const std::function<DiskMap::Space(const QString&)> readSpace = services_.readSpace;
  Async::run(
      this,
      [db, folders, connected, mounted, archives, readSpace] {
        Loaded l;
        // A read that fails leaves its list empty: the screen says the lists are incomplete, not that nothing is known.
        const auto read = [&l](auto&& body) {
          // Caught read by read, so that one failure leaves the others to run: a disk whose
          // figures cannot be read does not cost the next disk its own.
          try {
            body();
          } catch (const std::exception& e) {
            // The first failure is the one told; later ones do not replace it.
            if (!l.readFailure) l.readFailure = DatabaseError::describe(e);
          }
        };
        if (db) {
          read([&] { l.known = db->volumes(); });
          read([&] { l.listed = db->volumesWithFiles(); });
          read([&] {
            for (const ProjectRecord& p : db->projects())
              if (!p.validated) l.guesses.append(p);
          });
          for (const VolumeIdentity& v : connected) read([&] { l.stats.insert(v.uuid, db->volumeStats(v.uuid)); });
          for (const DiskRole& r : archives)
            read([&] {
              // An archive role without a folder covers the whole disk and reads from an empty
              // prefix; a folder "Archives" gives "Archives/".
              l.archive.insert(r.uuid, db->subfolders(r.uuid, r.folder.isEmpty() ? QString() : r.folder + u'/'));
            });
        }
        l.backups = DiskMapTexts::listCopies(folders);
        // Network volumes are left out, and refreshPanels() takes their figure from networkSpace()
        // instead. The loop runs over the mounted volumes and not just the external ones, so a
        // disk that has an archive card gets its figure too.
        for (const VolumeIdentity& v : mounted)
          if (v.rootPath && !v.isNetwork()) l.space.insert(v.uuid, readSpace(*v.rootPath));
        return l;
      },
      [this, ticket](Loaded l) {
        if (ticket != ticket_) return;  // a later reload is on its way
        loaded_ = std::move(l);
        readFailure_->setText(
            loaded_.readFailure
                ? QStringLiteral("La liste de tes disques n'a pas pu être lue dans la mémoire de l'app (") +
                      *loaded_.readFailure + QStringLiteral(") : elle peut être incomplète.")
                : QString());
        readFailure_->setVisible(loaded_.readFailure.has_value());
        ++reloads_;
        // Needed beside refresh(): when the cards come out equal, show() does nothing and the open
        // groups would keep their old rows.
        archives_->reloaded();
        refresh();
        if (reloaded_) reloaded_();
      });
}

// Reads the subfolders under one archive group for ArchivesPanel. Without a database, or when the
// read throws, done gets an empty list, the same as for a group with no subfolders.
void DiskMapView::readGroup(const QString& uuid, const QString& prefix,
                            std::function<void(QList<AppDatabase::Folder>)> done) {
  const std::shared_ptr<AppDatabase> db = parts_.library.db();
  Async::run(
      this,
      [db, uuid, prefix] {
        QList<AppDatabase::Folder> rows;
        if (db) try {
            rows = db->subfolders(uuid, prefix);
          } catch (...) {
          }
        return rows;
      },
      std::move(done));
}

void DiskMapView::refresh() {
  // A copy of the memory that ends has changed the list of copies and the space of the disk it went to.
  const bool copying = services_.copyingIndex && services_.copyingIndex();
  // The suffix changes the key twice, when a copy starts and when it ends, so both moments lead to
  // a reload. For the rest, the key follows the index version and the number of volumes.
  const QString key = DiskMapTexts::reloadKey(parts_.library.indexVersion(), int(parts_.disks.volumes().size())) +
                      (copying ? QStringLiteral("-copie") : QString());
  if (key != key_) {
    // Stored before the reload: its answer calls refresh() again, which then finds the same key
    // and does not start another.
    key_ = key;
    reload();  // shows its reads when they arrive; meanwhile the last ones stay
  }
  const QMap<QString, DiskMap::Scan> scans = services_.scans();
  // Counted as the disk list marks its rows: a disk read before and being read again is "En cours" there, not "Lu".
  QList<VolumeRecord> marked = loaded_.known;
  QSet<QString> listed = loaded_.listed;
  for (VolumeRecord& r : marked)
    if (scans.contains(r.uuid)) {
      // Both marks of a read disk are taken off, on copies; loaded_ keeps the real state for the
      // lists below.
      r.lastScan.reset();
      listed.remove(r.uuid);
    }
  DiskMapTexts::Header h = DiskMapTexts::header(marked, int(scans.size()), listed);
  // A disk plugged in and not read yet has its panel above, with its read button: it is not one to plug in.
  QSet<QString> connected;
  for (const VolumeIdentity& v : parts_.disks.volumes())
    if (v.rootPath) connected.insert(v.uuid);
  // Counts the known disks that are plugged in, unread and not being scanned. Disks declared by
  // name are left out, so they stay among those to plug in.
  const int atHand = int(std::count_if(marked.begin(), marked.end(), [&](const VolumeRecord& r) {
    return !r.isDeclared() && !DiskMapTexts::isRead(r, listed) && !scans.contains(r.uuid) && connected.contains(r.uuid);
  }));
  if (atHand > 0) {
    // With 3 waiting, one of them at hand, and 1 scan running, waiting becomes 2 and the line
    // reads "lus · 1 en cours, 2 à brancher"; with no scan it reads "lus · 2 à brancher". The
    // floor at 0 keeps a negative number off the screen.
    h.waiting = std::max(0, h.waiting - atHand);
    h.line = QStringLiteral("lus · ") +
             (h.running > 0 ? QString::number(h.running) + QStringLiteral(" en cours, ") : QString()) +
             QString::number(h.waiting) + QStringLiteral(" à brancher");
  }
  ScreenWidgets::setText(count_, h.count);
  ScreenWidgets::setText(countLine_, h.line);
  refreshPanels();
  refreshDiskList();
  refreshProjects();
  refreshCopies();
}

// Brings the disk panels and the archive cards in line with what is plugged in now. The volumes,
// scans and checks are live while loaded_ dates from the last finished reload, so a disk just
// plugged in can have a panel before its record, figures or free space are there.
void DiskMapView::refreshPanels() {
  QList<VolumeIdentity> external =
      DiskMapTexts::mountedExternal(parts_.disks.volumes(), parts_.settings.settings().archiveDisks);
  // One panel per disk: a disk mounted again at a second path, or a clone with its UUID, is listed twice.
  QSet<QString> seen;
  // The first listing of a uuid stays, so panels_, which is keyed by uuid, has one volume to
  // follow.
  external.removeIf([&seen](const VolumeIdentity& v) {
    if (seen.contains(v.uuid)) return true;
    seen.insert(v.uuid);
    return false;
  });
  const QMap<QString, DiskMap::Scan> scans = services_.scans();
  const QMap<QString, DiskMap::Check> checks = services_.checks();
  const QList<VolumeIdentity> queued = services_.queuedScans();

  QSet<QString> wanted;
  for (const VolumeIdentity& v : external) wanted.insert(v.uuid);
  // Panels of disks that are gone are deleted before the rest are placed; deleting a widget takes
  // it out of its layout, so the indexes below count the surviving panels.
  for (auto it = panels_.begin(); it != panels_.end();) {
    if (!wanted.contains(it.key())) {
      delete it.value();
      it = panels_.erase(it);
    } else {
      ++it;
    }
  }
  // Made from the list without its duplicates, so a disk mounted twice is not taken for its own
  // twin.
  QList<TwinDisks::Shown> shown;
  for (const VolumeIdentity& v : external) shown.append({v.uuid, ShownName::of(v.name)});
  const QHash<QString, QString> twins = TwinDisks::marks(shown);
  for (int i = 0; i < external.size(); ++i) {
    const VolumeIdentity& v = external[i];
    DiskPanel* panel = panels_.value(v.uuid);
    if (!panel) {
      panel = new DiskPanel(*this, services_, v, eject_, this);
      panels_.insert(v.uuid, panel);
    }
    // A panel moves when its index is wrong, and one in its place is left alone. If A is plugged
    // in ahead of B and C, indexOf(A) is -1, A goes in at 0, and B and C are then found at 1 and
    // 2, where they belong.
    if (panelsBox_->indexOf(panel) != i) {
      panelsBox_->removeWidget(panel);
      panelsBox_->insertWidget(i, panel);
    }
    DiskPanel::Inputs in;
    in.volume = v;
    in.twinMark = twins.value(v.uuid);
    in.record = recordOf(loaded_.known, v.uuid);
    if (scans.contains(v.uuid)) in.scan = scans.value(v.uuid);
    in.stats = loaded_.stats.value(v.uuid);
    if (checks.contains(v.uuid)) in.check = checks.value(v.uuid);
    // The reload does not read the space of network volumes, so their figure is asked for at each
    // refresh; that of a local disk is as old as loaded_.
    in.free = v.isNetwork() ? DiskMap::networkSpace(parts_, v).free : loaded_.space.value(v.uuid).free;
    in.runningScans = int(scans.size());
    in.queued = std::any_of(queued.begin(), queued.end(), [&](const VolumeIdentity& q) { return q.uuid == v.uuid; });
    // A text in labels_ wins over the label the library holds, and without either the label is
    // empty. saveLabel() does not remove the entry, so the text goes on being shown from here
    // after it is recorded.
    in.label = labels_.contains(v.uuid) ? labels_.value(v.uuid)
                                        : (in.record && in.record->label ? *in.record->label : QString());
    if (parts_.settings.settings().diskChecked.contains(v.uuid))
      in.checkedAt = parts_.settings.settings().diskChecked.value(v.uuid);
    panel->update(in);
  }
  noDisk_->setVisible(external.isEmpty());

  const QList<DiskRole> roles = services_.allArchiveDisks();
  archives_->setVisible(!roles.isEmpty());
  QList<ArchivesPanel::Card> cards;
  const QList<VolumeIdentity> volumes = parts_.disks.volumes();
  for (const DiskRole& role : roles) {
    std::optional<VolumeIdentity> mounted;
    for (const VolumeIdentity& v : volumes)
      if (v.uuid == role.uuid && v.rootPath) {  // a volume with no mount folder is no disk at hand
        mounted = v;
        break;
      }
    const std::optional<VolumeRecord> record = recordOf(loaded_.known, role.uuid);
    // Stays empty for a disk that is not mounted, which tells it from one with no room left.
    std::optional<qint64> free;
    if (mounted && mounted->rootPath)
      free = mounted->isNetwork() ? DiskMap::networkSpace(parts_, *mounted).free : loaded_.space.value(role.uuid).free;
    std::optional<DiskMap::Scan> scan;
    if (scans.contains(role.uuid)) scan = scans.value(role.uuid);
    ArchivesPanel::Card card;
    card.card = DiskMapTexts::archiveCard(role, mounted, record, free, services_.isSleeping(role.uuid), scan);
    card.mounted = mounted;
    card.groups = DiskMapTexts::archiveGroups(loaded_.archive.value(role.uuid));
    // Set when there are no groups and at no other time: ArchivesPanel draws this line in place of
    // the groups.
    if (card.groups.isEmpty()) card.emptyLine = DiskMapTexts::emptyArchiveLine(record);
    cards.append(card);
  }
  archives_->show(cards);
}

void DiskMapView::refreshDiskList() {
  QSet<QString> connected, scanning;
  for (const VolumeIdentity& v : parts_.disks.volumes())
    if (v.rootPath) connected.insert(v.uuid);  // a volume without a mount folder is no disk at hand
  for (const QString& uuid : services_.scans().keys()) scanning.insert(uuid);
  const QList<DiskMapTexts::DiskRow> rows = DiskMapTexts::diskRows(
      loaded_.known, connected, scanning, [this](const QString& uuid) { return services_.isSleeping(uuid); },
      [this](const QString& uuid) { return services_.holder(uuid); }, loaded_.listed);
  if (rows == shownRows_ && disksBox_->count() > 1) return;
  shownRows_ = rows;
  const KeyboardFocus::Rebuild keep(disksBox_->parentWidget());
  // takeAt() hands over the item and leaves its widget alive, so both are deleted, the widget
  // first because the item is what leads to it. Index 1 is taken each time, as the rest move up.
  while (disksBox_->count() > 1) {
    QLayoutItem* item = disksBox_->takeAt(1);
    delete item->widget();
    delete item;
  }
  for (const DiskMapTexts::DiskRow& r : rows) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("diskRow-") + r.uuid);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(10);
    line->addWidget(new DiskMapWidgets::Dot(r.connected, row));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(label(r.title, 13, QFont::Normal, Theme::text(), row));
    QLabel* second = label(r.line, 11, QFont::Normal, Theme::secondary(), row);
    second->setObjectName(QStringLiteral("diskRowLine"));
    texts->addWidget(second);
    line->addLayout(texts);
    line->addStretch(1);
    QLabel* status = label(r.status, 12, QFont::Bold, DiskMapWidgets::colour(r.statusTone), row);
    status->setObjectName(QStringLiteral("diskRowStatus"));
    line->addWidget(status);
    if (r.removable) {
      auto* remove = new QPushButton(Icons::icon(QStringLiteral("xmark"), Theme::secondary()), QString(), row);
      remove->setObjectName(QStringLiteral("removeDeclared"));
      remove->setAccessibleName(QStringLiteral("Retirer ") + r.title);
      remove->setFlat(true);
      // Copied for the click, when the local list of rows is long gone. The database is asked for
      // at the click too, so the one open at that moment is used.
      const QString uuid = r.uuid;
      connect(remove, &QPushButton::clicked, this, [this, uuid] {
        const std::shared_ptr<AppDatabase> db = parts_.library.db();
        Async::run(
            this,
            [db, uuid] {
              return recorded(db, QStringLiteral("disque à brancher retiré"), [&] { db->removeDeclaredVolume(uuid); });
            },
            [this](const QStringList& told) { afterChange(told); });
      });
      line->addWidget(remove);
    }
    disksBox_->addWidget(row);
  }
}

void DiskMapView::refreshProjects() {
  // Unchanged guesses keep their rows, so a refresh caused by a scan or a check does not rebuild
  // buttons in use.
  if (shownGuesses_ == loaded_.guesses) return;
  shownGuesses_ = loaded_.guesses;
  // A project validated by keys leaves them on the next one's « Valider ».
  const KeyboardFocus::Rebuild keep(projectsBox_->parentWidget());
  DiskMapWidgets::clear(projectsBox_);
  projectsBox_->addWidget(
      headLine(QStringLiteral("Projets à valider"),
               label(QStringLiteral("Change seulement le nom dans l'app"), 11, QFont::Normal, Theme::secondary()),
               nullptr));
  if (loaded_.guesses.isEmpty()) {
    projectsBox_->addWidget(label(QStringLiteral("Rien à valider."), 13, QFont::Normal, Theme::secondary()));
    return;
  }
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPixelSize(11);
  // The list shows at most maxProjectRows projects; the title of the button below counts the full
  // list, and its click goes through all of it, projects without a row included.
  for (qsizetype i = 0; i < std::min<qsizetype>(DiskMapTexts::maxProjectRows, loaded_.guesses.size()); ++i) {
    const ProjectRecord p = loaded_.guesses[i];
    const QString proposed = DiskMapTexts::proposedName(p);
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("projectRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 3, 0, 3);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    QLabel* folder = label(p.folderName, 11, QFont::Normal, Theme::secondary(), row);
    folder->setFont(mono);
    texts->addWidget(folder);
    texts->addWidget(label(QStringLiteral("→ ") + proposed, 13, QFont::DemiBold, Theme::text(), row));
    line->addLayout(texts);
    line->addStretch(1);
    auto* correct = new QPushButton(QStringLiteral("Corriger"), row);
    connect(correct, &QPushButton::clicked, this, [this, p] { openCorrection(p); });
    auto* validate = new QPushButton(QStringLiteral("Valider"), row);
    validate->setObjectName(QStringLiteral("validateProject"));
    // The name shown in the row is captured with the project, so a click records what was read
    // there. The method is called through this because the button just declared hides its name.
    connect(validate, &QPushButton::clicked, this, [this, p, proposed] {
      if (p.id) this->validate({{*p.id, proposed}});
    });
    line->addWidget(correct);
    line->addWidget(validate);
    projectsBox_->addWidget(row);
  }
  auto* all = new QPushButton(DiskMapTexts::validateAllTitle(int(loaded_.guesses.size())));
  all->setObjectName(QStringLiteral("validateAll"));
  connect(all, &QPushButton::clicked, this, [this] {
    QList<std::pair<qint64, QString>> names;
    // A project without an id cannot be named to validateProject() and is passed over.
    for (const ProjectRecord& p : loaded_.guesses)
      if (p.id) names.append({*p.id, DiskMapTexts::proposedName(p)});
    validate(names);
  });
  projectsBox_->addWidget(all, 0, Qt::AlignLeft);
}

// Records the names one after another in a single task on the pool, then reloads once for the lot.
// Refusals add their words to the list, of which afterChange() reports the first.
void DiskMapView::validate(const QList<std::pair<qint64, QString>>& names) {
  const std::shared_ptr<AppDatabase> db = parts_.library.db();
  Async::run(
      this,
      [db, names] {
        QStringList told;
        // A project refused stays to confirm; the next one is tried.
        for (const auto& [id, name] : names)
          told << recorded(db, QStringLiteral("nom du projet"), [&] { db->validateProject(id, name); });
        return told;
      },
      [this](const QStringList& told) { afterChange(told); });
}

void DiskMapView::refreshCopies() {
  const QStringList folders = parts_.settings.settings().indexBackupFolders;
  const std::pair<QStringList, QStringList> now{folders, loaded_.backups};
  // The state of a restore is not part of this pair, so the button is brought up to date even when
  // the rows stay.
  if (shownCopies_ == now) {
    showRestoring();
    return;
  }
  shownCopies_ = now;
  DiskMapWidgets::clear(copiesBox_);
  copiesBox_->addWidget(label(QStringLiteral("Copie de la mémoire de l'app"), 14, QFont::Bold, Theme::text()));
  copiesBox_->addWidget(wrappingLabel(PlatformWords::apply(QStringLiteral(
                                          "La carte de tous tes disques est sauvegardée tous les jours. Si ton Mac "
                                          "lâche, tu la restaures en un clic.")),
                                      11, QFont::Normal, Theme::secondary()));
  if (folders.isEmpty()) {
    QLabel* none = wrappingLabel(QStringLiteral("Aucun dossier de copie : ajoute-en un dans les Réglages."), 11,
                                 QFont::Normal, Theme::orange());
    none->setObjectName(QStringLiteral("noCopyFolder"));
    copiesBox_->addWidget(none);
  }
  for (qsizetype i = 0; i < std::min<qsizetype>(DiskMapTexts::maxCopyRows, loaded_.backups.size()); ++i) {
    const QString copy = loaded_.backups[i];
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("copyRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(new DiskMapWidgets::Dot(true, row));
    line->addWidget(label(DiskMapTexts::copyFolderName(copy), 12, QFont::DemiBold, Theme::text(), row));
    line->addStretch(1);
    line->addWidget(label(DiskMapTexts::copyStamp(copy), 11, QFont::Normal, Theme::secondary(), row));
    copiesBox_->addWidget(row);
  }
  auto* buttons = new QHBoxLayout;
  auto* save = new QPushButton(QStringLiteral("Sauvegarder maintenant"));
  save->setObjectName(QStringLiteral("backupNow"));
  save->setEnabled(!folders.isEmpty());
  // This reload may run before the copy is finished; the end of the copy changes the key in
  // refresh(), which then reads the list again.
  connect(save, &QPushButton::clicked, this, [this] {
    services_.backupIndex();
    reload();
  });
  auto* restore = new QPushButton(QStringLiteral("Restaurer…"));
  restore->setObjectName(QStringLiteral("restoreCopy"));
  connect(restore, &QPushButton::clicked, this, &DiskMapView::restore);
  restoreButton_ = restore;
  KeyboardFocus::returnTo(restore);  // greyed while the chosen folder is checked
  buttons->addWidget(save);
  buttons->addWidget(restore);
  buttons->addStretch(1);
  copiesBox_->addLayout(buttons);
  showRestoring();
}

void DiskMapView::showRestoring() {
  if (!restoreButton_) return;
  // From the choice of a folder until the restore is staged or refused: the check of a large copy takes a while.
  const bool busy = checkingRestore_ || (services_.restoringIndex && services_.restoringIndex());
  restoreButton_->setEnabled(!busy);
  restoreButton_->setText(busy ? QStringLiteral("Restauration en cours…") : QStringLiteral("Restaurer…"));
}

void DiskMapView::restore() {
  // Where the newest copy listed above is, else the home folder.
  const QString start =
      loaded_.backups.isEmpty() ? QDir::homePath() : QFileInfo(loaded_.backups.first()).absolutePath();
  auto* chooser = new ClosingFileDialog(this, QStringLiteral("Choisis un dossier « Vantel-Index_… »"), start);
  chooser->setFileMode(QFileDialog::Directory);
  chooser->setOption(QFileDialog::ShowDirsOnly);
  chooser->setAttribute(Qt::WA_DeleteOnClose);
  connect(chooser, &QFileDialog::fileSelected, this, [this](const QString& folder) {
    checkingRestore_ = true;
    showRestoring();
    // Asked on the pool, as the folder may lie on a slow or sleeping disk that would hold up the
    // GUI thread.
    Async::run(
        this, [folder] { return QFileInfo::exists(folder + QStringLiteral("/vantel.sqlite")); },
        [this, folder](bool isCopy) {
          // Lowered before restoreIndex(), with showRestoring() last, so that the button goes by
          // the services' state from here on and does not turn back on in between.
          checkingRestore_ = false;
          if (isCopy)
            services_.restoreIndex(folder);
          else
            parts_.window.report(
                QStringLiteral("Ce dossier n'est pas une copie de la mémoire de l'app (vantel.sqlite absent)."));
          showRestoring();
        });
  });
  chooser->open();
}

void DiskMapView::openDeclare() {
  if (declare_) return;
  auto* sheet = new QDialog(this);
  sheet->setObjectName(QStringLiteral("declareSheet"));
  sheet->setWindowTitle(QStringLiteral("Disque à brancher"));
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowModality(Qt::WindowModal);
  auto* col = new QVBoxLayout(sheet);
  col->addWidget(label(sheet->windowTitle(), 15, QFont::Bold, Theme::text(), sheet));
  // newDisk_ outlives the sheet: a name typed and then cancelled is there again at the next
  // opening, and the "Ajouter" button starts enabled for it.
  auto* field = new QLineEdit(newDisk_, sheet);
  field->setObjectName(QStringLiteral("newDiskName"));
  field->setPlaceholderText(QStringLiteral("Nom (ex. WD rouge 2019)"));
  field->setMinimumWidth(320);
  col->addWidget(field);
  QHBoxLayout* buttons = buttonRow(col);
  auto* cancel = new QPushButton(QStringLiteral("Annuler"), sheet);
  auto* add = new QPushButton(QStringLiteral("Ajouter"), sheet);
  add->setObjectName(QStringLiteral("addDeclared"));
  add->setDefault(true);
  add->setEnabled(!newDisk_.isEmpty());
  buttons->addWidget(cancel);
  buttons->addWidget(add);
  connect(field, &QLineEdit::textChanged, sheet, [this, add](const QString& text) {
    newDisk_ = text;
    add->setEnabled(!text.isEmpty());
  });
  connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
  connect(add, &QPushButton::clicked, sheet, [this, sheet] {
    if (newDisk_.isEmpty()) return;
    const std::shared_ptr<AppDatabase> db = parts_.library.db();
    const QString name = newDisk_;  // as typed: spaces are a name too
    // Cleared once the name is copied, so the next sheet starts empty.
    newDisk_.clear();
    sheet->accept();
    // Run for the view and not for the sheet, which is deleted once accepted, while the answer is
    // still to come.
    Async::run(
        this,
        [db, name] { return recorded(db, QStringLiteral("disque à brancher"), [&] { db->declareVolume(name); }); },
        [this](const QStringList& told) { afterChange(told); });
  });
  declare_ = sheet;
  sheet->open();
}

void DiskMapView::openCorrection(const ProjectRecord& project) {
  // A sheet still open for another project gives way, since the two would share correctionText_.
  if (correction_) correction_->close();
  // Reset to the proposed name at each opening, so unlike the name of a declared disk a cancelled
  // correction is not kept.
  correctionText_ = DiskMapTexts::proposedName(project);
  auto* sheet = new QDialog(this);
  sheet->setObjectName(QStringLiteral("correctionSheet"));
  // The folder's name as the disk holds it, written out in the title bar too.
  sheet->setWindowTitle(QStringLiteral("Nom du projet pour « ") + ShownName::of(project.folderName) +
                        QStringLiteral(" »"));
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowModality(Qt::WindowModal);
  auto* col = new QVBoxLayout(sheet);
  col->addWidget(label(sheet->windowTitle(), 15, QFont::Bold, Theme::text(), sheet));
  auto* field = new QLineEdit(correctionText_, sheet);
  field->setObjectName(QStringLiteral("correctionName"));
  field->setPlaceholderText(QStringLiteral("Nom"));
  field->setMinimumWidth(320);
  col->addWidget(field);
  col->addWidget(wrappingLabel(QStringLiteral("Seul le nom dans l'app change. Rien n'est renommé sur le disque."), 11,
                               QFont::Normal, Theme::secondary(), sheet));
  QHBoxLayout* buttons = buttonRow(col);
  auto* cancel = new QPushButton(QStringLiteral("Annuler"), sheet);
  auto* ok = new QPushButton(QStringLiteral("Valider"), sheet);
  ok->setObjectName(QStringLiteral("validateCorrection"));
  ok->setDefault(true);
  buttons->addWidget(cancel);
  buttons->addWidget(ok);
  connect(field, &QLineEdit::textChanged, sheet, [this](const QString& text) { correctionText_ = text; });
  connect(cancel, &QPushButton::clicked, sheet, &QDialog::reject);
  connect(ok, &QPushButton::clicked, sheet, [this, sheet, project] {
    // WA_DeleteOnClose deletes the dialog later, from the event loop, so the values captured here
    // can still be used after accept().
    sheet->accept();
    if (project.id)
      validate({{*project.id, correctionText_}});
    else
      reload();
  });
  correction_ = sheet;
  sheet->open();
}

void DiskMapView::saveLabel(const VolumeIdentity& volume) {
  if (!labels_.contains(volume.uuid)) return;
  const QString text = labels_.value(volume.uuid);
  const std::shared_ptr<AppDatabase> db = parts_.library.db();
  Async::run(
      this,
      [db, volume, text] {
        return recorded(db, QStringLiteral("nom du disque"), [&] {
          // The disk is recorded first, so that there is a row for the label; if this throws, the
          // label is not tried.
          db->upsertVolume(volume, std::nullopt);
          db->setVolumeLabel(volume.uuid, text);
        });
      },
      [this](const QStringList& told) { afterChange(told); });
}

// Common end of the changes asked on this screen. It reloads without going through the key in
// refresh(), which a new name or label need not change, and does so after a refusal too, so the
// lists show what the library holds.
void DiskMapView::afterChange(const QStringList& told) {
  if (!told.isEmpty()) parts_.window.report(told.first());
  reload();
}
