/*
 * Shows the sidebar's disks and keeps them in step with the models. refresh() is the centre: it
 * starts background reads of the records and the free space when their stamps are out of date,
 * builds the list from the values in hand, and remakes the widgets only if the list's digest has
 * changed. A read that ends stores its result and calls refresh() again, so rows may first show
 * old or missing values and fill in later. Menus find their row by its index in shown_, so the
 * order of rows() and that of the widgets must agree.
 */
#include "app/screens/diskmap/sidebar_disk_list.h"

#include "app/model/disks_model.h"
#include "app/model/library_model.h"
#include "app/model/window_model.h"
#include "app/model/settings_model.h"
#include "app/disks/disk_roles.h"
#include "app/screens/import/screen_widgets.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/menu_text.h"
#include "app/screens/shell/theme.h"
#include "app/state/settings_writer.h"
#include "common/platform_words.h"
#include "core/database/app_database.h"
#include "platform/async.h"

#include <QAbstractButton>
#include <QActionGroup>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QSettings>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// What a focusable widget of the list stands for, kept across rebuilds.
constexpr const char* kFocusKey = "focusKey";
// A menu entry that gives one of the three roles.
constexpr const char* kRoleEntry = "roleEntry";

// The visible part of a row: symbol, name, detail and fill bar; clickable.
class DiskRowButton : public QAbstractButton {
 public:
  DiskRowButton(const SidebarDisks::Row& row, QWidget* parent) : QAbstractButton(parent), row_(row) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // An « & » in a button's text marks a shortcut, hence the literal form; paintEvent() draws
    // row_.name and not this text.
    setText(MenuText::literal(row.name));
    // Holds the detail even when paintEvent() finds no room to draw it.
    setAccessibleName(row.detail.isEmpty() ? row.name : row.name + QStringLiteral(", ") + row.detail);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::CustomContextMenu);
  }
  // The height is 36: 5 above, 18 of text, a gap of 3, a bar of 3, 5 below and 2 more.
  // paintEvent() places the text and the bar with the same numbers, so both must change together.
  QSize sizeHint() const override { return QSize(180, 5 + 18 + 3 + 3 + 5 + 2); }
  bool openedByKeys() const { return openedByKeys_; }

 protected:
  // The keyboard's menu key and Shift+F10 open the row's menu, as the right click does. On X11 the menu key comes
  // first as a context-menu event from the keyboard, and its key press then goes to the menu it opened.
  bool event(QEvent* event) override {
    if (event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
      openByKeys();
      event->accept();
      return true;
    }
    // A right click goes on to the base class, which emits customContextMenuRequested itself under
    // the custom policy, with openedByKeys_ still false.
    return QAbstractButton::event(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    // Shift must be the only modifier: Ctrl+Shift+F10 goes on to the base class.
    if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
      openByKeys();
      event->accept();
      return;
    }
    QAbstractButton::keyPressEvent(event);
  }
  // The flag is up only during the emit. The slot connected in rebuild() runs directly inside it
  // and reads openedByKeys() there; a queued connection would find it false again.
  void openByKeys() {
    openedByKeys_ = true;
    emit customContextMenuRequested(rect().center());
    openedByKeys_ = false;
  }

  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hasFocus()) {  // the keyboard's place
      p.setPen(QPen(Theme::accent(), 1.5));
      p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
    const bool mounted = row_.volume.has_value();
    QColor iconColour = mounted ? Theme::accent() : Theme::secondary();
    if (!mounted) iconColour.setAlphaF(0.7);
    p.drawPixmap(QRect(10 + 2, 5 + 2, 14, 14), Icons::pixmap(row_.symbol, 14, iconColour, devicePixelRatioF()));
    const int x = 10 + 18 + 9;
    // At the hinted width of 180, x is 37 and the text and the bar share 180 - 37 - 10 = 133.
    const int w = width() - x - 10;
    const Texts shown = texts(w);
    // Keeps what was really drawn where it can be read from outside: shownDetail is empty when the
    // name left no room for the detail.
    setProperty("shownName", shown.name);
    setProperty("shownDetail", shown.detail);
    p.setFont(Theme::font(13));
    p.setPen(mounted ? Theme::text() : Theme::secondary());
    p.drawText(QRect(x, 5, std::max(0, w), 18), Qt::AlignVCenter | Qt::AlignLeft, shown.name);
    if (!shown.detail.isEmpty()) {
      p.setFont(Theme::font(11));
      p.setPen(Theme::secondary());
      p.drawText(QRect(x, 5, std::max(0, w), 18), Qt::AlignVCenter | Qt::AlignRight, shown.detail);
    }
    // Without a value there is no bar at all, while 0 draws the empty track. The value is a
    // fraction of the track: 0.5 of a width of 133 fills 66.5.
    if (row_.used) {
      const QRectF track(x, 5 + 18 + 3, w, 3);
      QPainterPath t;
      t.addRoundedRect(track, 1.5, 1.5);
      p.fillPath(t, Theme::field());
      QColor fill = row_.full ? Theme::orange() : Theme::secondary();
      if (!row_.full) fill.setAlphaF(0.8);
      QPainterPath f;
      f.addRoundedRect(QRectF(track.x(), track.y(), track.width() * *row_.used, track.height()), 1.5, 1.5);
      p.fillPath(f, fill);
    }
  }

 private:
  struct Texts {
    QString name;
    QString detail;
  };
  // The name comes first: the free space or state shows only in the room the whole name leaves, and is never cut.
  Texts texts(int width) const {
    // The measures hold only with the fonts paintEvent() draws with, 13 for the name and 11 for
    // the detail. In a width of 133, a name of 80 and a detail of 45 need 80 + 4 + 45 = 129 and
    // both show; a name of 90 would need 139, so it is drawn whole and the detail is dropped.
    const QFontMetrics nameFont(Theme::font(13));
    const int detailWidth = row_.detail.isEmpty() ? 0 : QFontMetrics(Theme::font(11)).horizontalAdvance(row_.detail);
    if (detailWidth && nameFont.horizontalAdvance(row_.name) + 4 + detailWidth <= width)
      return {row_.name, row_.detail};
    // Cut in the middle: two disks named alike but for their end (« …_2027_A », « …_2027_B ») still read apart.
    return {nameFont.elidedText(row_.name, Qt::ElideMiddle, std::max(0, width)), QString()};
  }

  SidebarDisks::Row row_;
  bool openedByKeys_ = false;
};

// Puts in one string what the widgets are made from, for refresh() to compare. A new field of a
// row or group that changes its widget or its click must be added here, or a change of that field
// alone would leave the old widget in place.
QString digest(const SidebarDisks::List& l) {
  QStringList parts;
  const auto addRow = [&](const SidebarDisks::Row& r) {
    // An absent fill is written -1, so that no bar and a bar at 0 differ. number() keeps six
    // significant digits, so a smaller move of the fill causes no rebuild.
    parts << r.title << r.uuid.value_or(QStringLiteral("-")) << r.name << r.symbol << r.detail
          << QString::number(r.used.value_or(-1)) << QString::number(r.full) << r.help << r.clickHelp
          << QString::number(r.eject) << QString::number(r.wakeEntry) << QString::number(r.sleepEntry)
          << QString::number(r.roleEntries) << (r.volume ? r.volume->rootPath.value_or(QString()) : QString());
  };
  parts << QString::number(l.event);
  for (const auto& r : l.eventRows) addRow(r);
  for (const auto& g : l.groups) {
    parts << g.header << QString::number(g.folded) << g.headerHelp;
    for (const auto& r : g.rows) addRow(r);
  }
  parts << l.hint.value_or(QString()) << l.hintHelp;
  // The separator keeps neighbouring fields apart: without it « ab », « c » and « a », « bc »
  // would give the same string.
  return parts.join(u'\x1f');
}

}  // namespace

SidebarDiskList::SidebarDiskList(const DiskMap::Parts& parts, DiskMap::Services services,
                                 DiskMapView::EjectControl eject, QWidget* parent)
    : QWidget(parent), parts_(parts), services_(std::move(services)), eject_(std::move(eject)) {
  setObjectName(QStringLiteral("sidebarDiskList"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(2);
  DiskMap::watch(parts_, services_, this, [this] { refresh(); });
  // Files removed or written by other programs change no list of ours: the disks' refresh reads the space again.
  connect(&parts_.disks, &DisksModel::volumesRead, this, [this] {
    // Without its stamp the space is read again even if the disks, the index version and the jobs
    // are the same. refresh() must follow at once: it sets the stamp anew, and the callback in
    // readSpaces() dereferences it.
    spacesFor_.reset();
    refresh();
  });
  refresh();
}

void SidebarDiskList::refresh() {
  // Both readers set their stamp before they start their job. A refresh() that comes during a read
  // thus does not start it twice, and the refresh() that ends a read does not loop.
  if (recordsVersion_ != parts_.library.indexVersion()) reloadRecords();
  if (spacesFor_ != spacesNow()) readSpaces();
  const SidebarDisks::List list = SidebarDisks::list(
      parts_, services_, records_, SettingsWriter::value(QLatin1String(SidebarDisks::closedGroupsKey)).toString(),
      SettingsWriter::value(QLatin1String(SidebarDisks::showOtherDisksKey), false).toBool(),
      [this](const VolumeIdentity& v) {
        // readSpaces() leaves network volumes out, so they are asked for here; a local disk not
        // read yet gets a default Space.
        return v.isNetwork() ? DiskMap::networkSpace(parts_, v) : spaces_.value(v.uuid);
      },
      listed_);
  const QString d = digest(list);
  // Replaced even when the digest is the same, so that menuFor() works on the latest rows though
  // the widgets stay.
  shown_ = list;
  if (d == shownDigest_) return;
  shownDigest_ = d;
  rebuild();
}

void SidebarDiskList::reloadRecords() {
  recordsVersion_ = parts_.library.indexVersion();
  // The job shares ownership of the database, which therefore lives until the read is over, even
  // if the library lets go of it meanwhile.
  const std::shared_ptr<AppDatabase> db = parts_.library.db();
  const int version = *recordsVersion_;
  Async::run(
      this,
      [db]() -> std::pair<QList<VolumeRecord>, QSet<QString>> {
        // No database and a failed read both deliver empty lists, which replace the earlier ones.
        // The stamp stays set, so a failed read is tried again only when the index version
        // changes.
        if (!db) return {};
        try {
          return {db->volumes(), db->volumesWithFiles()};
        } catch (...) {
          return {};  // behaves as for disks never read
        }
      },
      [this, version](const std::pair<QList<VolumeRecord>, QSet<QString>>& read) {
        // Drops a read overtaken by a newer one: if version 8 was asked for while 7 was being
        // read, the answer for 7 is ignored and the one for 8 fills the list.
        if (version != recordsVersion_) return;
        records_ = read.first;
        listed_ = read.second;
        refresh();
      });
}

// The stamp of a space read: the disks, the index version, whether the index is being copied, and
// the jobs on the disks. A change in one of them makes refresh() read again. Services that are not
// set count as false and as an empty list.
SidebarDiskList::SpacesFor SidebarDiskList::spacesNow() const {
  return {parts_.disks.volumes(), parts_.library.indexVersion(), services_.copyingIndex && services_.copyingIndex(),
          services_.diskJobs ? services_.diskJobs() : QStringList()};
}

void SidebarDiskList::readSpaces() {
  spacesFor_ = spacesNow();
  // The job works on copies of the volumes and of the reader, so that it never touches this widget
  // from its own thread.
  const QList<VolumeIdentity> volumes = spacesFor_->volumes;
  // Numbers the reads so that their answers can be put in order. With reads 4 and 5 for the same
  // disks, 4 is dropped if 5 ended first; if 4 ends first, it shows until 5 replaces it.
  const int ticket = ++spacesAsked_;
  const std::function<DiskMap::Space(const QString&)> readSpace = services_.readSpace;
  Async::run(
      this,
      [volumes, readSpace] {
        QMap<QString, DiskMap::Space> spaces;
        for (const VolumeIdentity& v : volumes)
          if (v.rootPath && !v.isNetwork()) spaces.insert(v.uuid, readSpace(*v.rootPath));
        return spaces;
      },
      [this, volumes, ticket](const QMap<QString, DiskMap::Space>& spaces) {
        // Reads for other disks are dropped, and one that ends after a later one; one asked before the last write of
        // a stream of them still shows until the next ends.
        if (volumes != spacesFor_->volumes || ticket < spacesShown_) return;
        spacesShown_ = ticket;
        spaces_ = spaces;
        refresh();
      });
}

// Must follow the order in which rebuild() adds the rows, since menuFor() takes the index counted
// there. For an event rebuild() stops after the event rows, which come first here, so the indexes
// still agree.
QList<SidebarDisks::Row> SidebarDiskList::rows() const {
  QList<SidebarDisks::Row> all = shown_.eventRows;
  for (const auto& g : shown_.groups) all += g.rows;
  return all;
}

void SidebarDiskList::rebuild() {
  // The rows are made anew: the keyboard's place goes to the new widget of the same disk or group, even while a menu
  // opened from it is still up (the window gives it back focus when the menu closes).
  const QWidget* focused = window()->focusWidget();
  // Read before the old widgets go. The key stays empty when the keyboard is elsewhere in the
  // window, and restoreFocus() then does nothing, so a refresh never pulls the focus into the
  // list.
  const QString focusKey = focused && isAncestorOf(focused) ? focused->property(kFocusKey).toString() : QString();
  // A rebuild may come from a click on one of the old rows or headers, still inside its event: the old widgets leave
  // the list now and are deleted once that event is over.
  while (QLayoutItem* item = column_->takeAt(0)) {
    if (QWidget* old = item->widget()) {
      old->hide();
      old->setParent(nullptr);
      old->deleteLater();
    }
    // takeAt() hands over the layout item, which can be deleted at once; its widget is not deleted
    // with it.
    delete item;
  }
  rowButtons_.clear();
  groupHeaders_.clear();
  int index = 0;
  const auto addRow = [&](const SidebarDisks::Row& r) {
    auto* line = new QWidget(this);
    auto* h = new QHBoxLayout(line);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    auto* button = new DiskRowButton(r, line);
    button->setObjectName(QStringLiteral("diskRowButton"));
    // A row without a uuid is known by its title and name, so that its new widget can still be
    // found after the rebuild.
    button->setProperty(kFocusKey, QStringLiteral("disk:") + r.uuid.value_or(r.title + u'/' + r.name));
    button->setToolTip(r.clickHelp);
    HelpBubble::attach(button, QString(), r.help);
    // The click below keeps a copy of its row, while the menu keeps only this place and looks the
    // row up when it opens. The place is a copy because index goes on counting.
    const int at = index++;
    connect(button, &QAbstractButton::clicked, this, [this, r] { clicked(r); });
    connect(button, &QWidget::customContextMenuRequested, this, [this, at, button](const QPoint& pos) {
      QMenu* menu = menuFor(at);
      if (!menu) return;
      // popup() returns at once, where exec() would wait for the menu to close, so the starting
      // entry can be set below while the menu is up.
      menu->popup(button->mapToGlobal(pos));
      // Opened by keys, the menu starts on the disk's role (or the first role), which a screen reader then reads.
      if (button->openedByKeys()) {
        const QList<QAction*> actions = menu->actions();
        const auto find = [&](const auto& wanted) -> QAction* {
          for (QAction* a : actions)
            if (!a->isSeparator() && a->isEnabled() && wanted(a)) return a;
          return nullptr;
        };
        const auto role = [](const QAction* a) { return a->property(kRoleEntry).toBool(); };
        // Tries the checked role, then the first role, then the first enabled entry. A backup disk
        // starts on « Disque de sauvegarde ». For a disk without a role the checked entry is « Pas
        // de rôle », which is not marked as a role entry, so the menu starts on « Disque de
        // travail ».
        QAction* start = find([&](const QAction* a) { return role(a) && a->isChecked(); });
        if (!start) start = find(role);
        if (!start) start = find([](const QAction*) { return true; });
        if (start) menu->setActiveAction(start);
      }
    });
    h->addWidget(button, 1);
    if (r.eject && eject_ && r.volume) h->addWidget(eject_(*r.volume, false, line));
    column_->addWidget(line);
    rowButtons_.append(button);
  };

  // An event's list has no headers, team disks or hint; the focus is restored here because this
  // path returns early.
  if (shown_.event) {
    for (const auto& r : shown_.eventRows) addRow(r);
    restoreFocus(focusKey);
    return;
  }
  for (const auto& g : shown_.groups) {
    auto* header = new QToolButton(this);
    header->setObjectName(QStringLiteral("diskGroup-") + g.title);
    header->setText(g.header);
    header->setIcon(
        Icons::icon(g.folded ? QStringLiteral("chevron.right") : QStringLiteral("chevron.down"), Theme::secondary()));
    header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header->setLayoutDirection(Qt::RightToLeft);  // the chevron after the text
    header->setAutoRaise(true);
    header->setFont(Theme::font(11, QFont::DemiBold));
    header->setCursor(Qt::PointingHandCursor);
    header->setProperty(kFocusKey, QStringLiteral("group:") + g.title);
    // The keyboard's place shows as on the rows.
    header->setStyleSheet(QStringLiteral("QToolButton { color: %1; padding: 10px 10px 2px 10px; border: 1.5px solid "
                                         "transparent; border-radius: 6px; }"
                                         "QToolButton:focus { border-color: %2; }")
                              .arg(Theme::css(Theme::secondary()), Theme::css(Theme::accent())));
    if (!g.headerHelp.isEmpty()) helpAide(header, g.headerHelp);
    // Copied for the click handler: g belongs to shown_, which refresh() replaces.
    const QString title = g.title;
    // This group has a setting of its own, a yes or no that is no by default; the other groups
    // share one stored text, changed through toggleGroup().
    const bool others = title == QLatin1String("Autres disques");
    connect(header, &QToolButton::clicked, this, [this, title, others] {
      if (others) {
        SettingsWriter::setInBackground(
            QLatin1String(SidebarDisks::showOtherDisksKey),
            !SettingsWriter::value(QLatin1String(SidebarDisks::showOtherDisksKey), false).toBool());
      } else {
        const QString stored = SettingsWriter::value(QLatin1String(SidebarDisks::closedGroupsKey)).toString();
        SettingsWriter::setInBackground(QLatin1String(SidebarDisks::closedGroupsKey),
                                        SidebarDisks::toggleGroup(stored, title));
      }
      // Builds the list from the stored settings again, so it counts on SettingsWriter::value()
      // giving the value just set although the write is made in the background.
      refresh();
    });
    column_->addWidget(header, 0, Qt::AlignLeft | Qt::AlignAbsolute);
    groupHeaders_.append(header);
    for (const auto& r : g.rows) addRow(r);
    // Team disks come after their group's own rows and fold away with them; a null widget adds
    // nothing.
    if (teamDisks_ && !g.folded)
      if (QWidget* team = teamDisks_(g.title, false, this)) column_->addWidget(team);
  }
  // Groups absent from the list are offered too, with true where the call above passes false: if
  // only « Travail » is shown, the other three titles are asked for here. The titles must be
  // spelled exactly as in the list, or a group already shown would be asked for twice.
  if (teamDisks_)
    for (const QString& title : {QStringLiteral("Travail"), QStringLiteral("Sauvegarde"), QStringLiteral("Archive"),
                                 QStringLiteral("Autres disques")})
      if (std::none_of(shown_.groups.cbegin(), shown_.groups.cend(), [&](const auto& g) { return g.title == title; }))
        if (QWidget* team = teamDisks_(title, true, this)) column_->addWidget(team);
  if (shown_.hint) {
    auto* hint = new QWidget(this);
    hint->setObjectName(QStringLiteral("missingRoleHint"));
    auto* h = new QHBoxLayout(hint);
    h->setContentsMargins(10, 8, 10, 0);
    h->setSpacing(5);
    auto* icon = new QLabel(hint);
    icon->setPixmap(Icons::pixmap(QStringLiteral("info.circle"), 11, Theme::secondary(), devicePixelRatioF()));
    h->addWidget(icon, 0, Qt::AlignTop);
    // The whole hint, on two lines in the sidebar's width ("Sans disque de sauvegarde ni d'archive").
    QLabel* text = ScreenWidgets::wrappingLabel(*shown_.hint, 11, QFont::Normal, Theme::secondary(), hint);
    text->setObjectName(QStringLiteral("missingRoleText"));
    h->addWidget(text, 1);
    helpAide(hint, shown_.hintHelp);
    column_->addWidget(hint);
  }
  restoreFocus(focusKey);
}

void SidebarDiskList::restoreFocus(const QString& key) {
  if (key.isEmpty()) return;
  // The keys start with « disk: » or « group: », so a disk and a group of the same name are not
  // confused.
  QList<QWidget*> all = groupHeaders_;
  all += rowButtons_;
  for (QWidget* w : all)
    if (w->property(kFocusKey).toString() == key) {
      w->setFocus(Qt::OtherFocusReason);
      return;
    }
  // The disk left the list (its group folded): its group's header, else the list's first stop.
  if (!groupHeaders_.isEmpty()) groupHeaders_.first()->setFocus(Qt::OtherFocusReason);
}

void SidebarDiskList::setTeamDisks(TeamDisks make) {
  teamDisks_ = std::move(make);
  // The digest does not cover the team widgets, so a new function alone would change nothing on
  // screen. A list's digest is never empty, as it holds at least the event flag, so clearing the
  // stored one forces the rebuild.
  shownDigest_.clear();
  refresh();
}

void SidebarDiskList::clicked(const SidebarDisks::Row& row) {
  switch (SidebarDisks::click(row, DiskMap::eventDisks(parts_).has_value())) {
    case SidebarDisks::Click::eventPlans: parts_.window.setScreen(Screen::eventVantel); break;
    // Reads the uuid without a test: SidebarDisks::click() must answer library only for a row that
    // has one.
    case SidebarDisks::Click::library: DiskMap::openLibraryOf(parts_, *row.uuid); break;
    case SidebarDisks::Click::mapping: parts_.window.setScreen(Screen::mapping); break;
  }
}

// Builds the menu when it is asked for, from the current rows and settings. An index outside the
// list gives null, and a row without a uuid a menu with no entries. The actions hold copies of the
// uuid, identity or path they need, because the list may be replaced while the menu is up.
QMenu* SidebarDiskList::menuFor(int index) {
  const QList<SidebarDisks::Row> all = rows();
  if (index < 0 || index >= all.size()) return nullptr;
  const SidebarDisks::Row& r = all[index];
  auto* menu = new QMenu(this);
  // No pointer to the menu is kept after popup(): it deletes itself on closing, or closed menus
  // would pile up under the list.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setTitle(MenuText::literal(QStringLiteral("Disque ") + r.name));
  menu->setAccessibleName(QStringLiteral("Disque ") + r.name);
  if (!r.uuid) return menu;
  const QString uuid = *r.uuid;
  if (r.wakeEntry) menu->addAction(QStringLiteral("Réveiller"), this, [this, uuid] { services_.wakeIfSleeping(uuid); });
  if (r.sleepEntry)
    menu->addAction(QStringLiteral("Mettre en veille maintenant"), this, [this, uuid] {
      // A text comes back only when the disk is not put to sleep, and is shown in the window.
      if (const std::optional<QString> refusal = services_.sleepNow(uuid)) parts_.window.report(*refusal);
    });
  if (r.eject && r.volume) {
    const VolumeIdentity v = *r.volume;
    menu->addAction(QStringLiteral("Éjecter"), this, [this, v] { services_.ejectDisk(v); });
  }
  if (r.roleEntries) {
    // The current role and the card-or-disk choice carry their check.
    const AppSettings& settings = parts_.settings.settings();
    std::optional<DiskUse> role;
    // The first list that holds the disk wins, in the order work, backup, archive, so at most one
    // role is found.
    if (DiskRoles::holds(settings.workDisks, uuid))
      role = DiskUse::travail;
    else if (DiskRoles::holds(settings.backupDisks, uuid))
      role = DiskUse::sauvegarde;
    else if (DiskRoles::holds(settings.archiveDisks, uuid))
      role = DiskUse::archive;
    // An action group is exclusive by default, so one role at a time carries the check; the menu
    // owns the group and takes it along.
    auto* roles = new QActionGroup(menu);
    const auto addRole = [&](const QString& text, std::optional<DiskUse> use) {
      QAction* a = menu->addAction(text, this, [this, uuid, use] { services_.setDiskRole(uuid, use); });
      a->setCheckable(true);
      // Two empty optionals are equal, so « Pas de rôle » is checked when none of the three lists
      // holds the disk.
      a->setChecked(role == use);
      a->setProperty(kRoleEntry, use.has_value());
      roles->addAction(a);
    };
    addRole(QStringLiteral("Disque de travail"), DiskUse::travail);
    addRole(QStringLiteral("Disque de sauvegarde"), DiskUse::sauvegarde);
    addRole(QStringLiteral("Disque d'archive"), DiskUse::archive);
    menu->addSeparator();
    addRole(QStringLiteral("Pas de rôle"), std::nullopt);
    menu->addSeparator();
    // The path as it is when the menu opens. Without one, choosing the card entry stores the kind
    // and inspects nothing.
    const std::optional<QString> root = r.volume ? r.volume->rootPath : std::nullopt;
    // A volume with no stored kind counts as a disk.
    const bool card = settings.volumeKinds.value(uuid, VolumeKind::disk) == VolumeKind::card;
    auto* kinds = new QActionGroup(menu);
    QAction* asCard =
        menu->addAction(QStringLiteral("Ceci est une carte (proposer l'import)"), this, [this, uuid, root] {
          // The kind is stored first, so that the settings already say card when the inspection
          // starts.
          DiskMap::setVolumeKind(parts_, uuid, VolumeKind::card);
          if (root) services_.inspectCard(*root);
        });
    QAction* asDisk = menu->addAction(QStringLiteral("Ceci est un disque"), this,
                                      [this, uuid] { DiskMap::setVolumeKind(parts_, uuid, VolumeKind::disk); });
    for (QAction* a : {asCard, asDisk}) {
      a->setCheckable(true);
      kinds->addAction(a);
    }
    asCard->setChecked(card);
    asDisk->setChecked(!card);
  }
  return menu;
}
