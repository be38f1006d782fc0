/*
 * Shows one role's disks as tiles and turns their menu entries into settings changes or disk
 * commands. A settings notice leads to a deferred refresh, which computes the tiles afresh and
 * rebuilds the widgets when the result differs from what is shown. The shown tiles and their boxes
 * are parallel lists, made in the same pass, so one index serves both. Menus open without blocking
 * and act later by the disk's uuid, because the list may have been rebuilt by then. Mouse clicks
 * and the menu keys end in the same two menu methods.
 */
#include "app/screens/settings/role_block.h"

#include "app/model/settings_model.h"
#include "app/settings/settings_disks.h"
#include "app/model/disks_model.h"
#include "app/settings/folder_chooser.h"
#include "app/screens/settings/choice_tile.h"
#include "app/screens/settings/tile_grid.h"
#include "app/settings/settings_parts.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/menu_text.h"
#include "app/screens/shell/theme.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A disk's tile with its menu button over the top-leading corner.
class TileBox : public QWidget {
 public:
  // The box has no layout: it takes both widgets as children, places them itself on resize and
  // lets the tile answer for its size.
  TileBox(ChoiceTile* tile, QToolButton* menu, QWidget* parent) : QWidget(parent), tile_(tile), menu_(menu) {
    tile_->setParent(this);
    menu_->setParent(this);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return tile_->heightForWidth(w); }
  QSize sizeHint() const override { return tile_->sizeHint(); }

 protected:
  void resizeEvent(QResizeEvent*) override {
    tile_->setGeometry(rect());
    menu_->move(6, 6);
    // The tile fills the whole box, so the button must stay above it to be seen and to get its
    // clicks.
    menu_->raise();
  }

 private:
  ChoiceTile* tile_;
  QToolButton* menu_;
};

// The keyboard's menu key and Shift+F10 open a control's menu, as a click on its button does. On X11 the menu key
// comes first as a context-menu event from the keyboard; its key press then goes to the open menu.
bool asksForMenu(QEvent* event) {
  // A right click also sends a context-menu event; its reason is Mouse, so it is left to the usual
  // handling.
  if (event->type() == QEvent::ContextMenu)
    return static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard;
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  // The modifiers are compared whole, so Ctrl+Shift+F10 does not count as Shift+F10.
  return (key->key() == Qt::Key_Menu && key->modifiers() == Qt::NoModifier) ||
         (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier);
}

// Separators and disabled entries are passed over. A menu whose one entry is the disabled « Aucun
// autre disque branché » is left with no active entry.
void startOnFirstEntry(QMenu* menu) {
  for (QAction* a : menu->actions())
    if (!a->isSeparator() && a->isEnabled() && a->isVisible()) {
      menu->setActiveAction(a);
      return;
    }
}

// What « Ajouter un disque » is heard as: the role the disk chosen is given.
QString addName(DiskRoleTiles::Role role) {
  switch (role) {
    case DiskRoleTiles::Role::work: return QStringLiteral("Ajouter un disque de travail");
    case DiskRoleTiles::Role::backup: return QStringLiteral("Ajouter un disque de sauvegarde");
    case DiskRoleTiles::Role::archive: return QStringLiteral("Ajouter un disque d'archive");
  }
  return QStringLiteral("Ajouter un disque");
}

}  // namespace

// The chooser is held by reference and must outlive the block.
RoleBlock::RoleBlock(const SettingsParts& parts, FolderChooser& chooser, DiskRoleTiles::Role role, QWidget* parent)
    : QWidget(parent), parts_(parts), chooser_(chooser), role_(role) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* title = new QLabel(DiskRoleTiles::title(role), this);
  title->setObjectName(QStringLiteral("roleTitle"));
  title->setFont(Theme::font(12, QFont::DemiBold));
  QPalette p = title->palette();
  p.setColor(QPalette::WindowText, Theme::secondary());
  title->setPalette(p);
  column->addWidget(title);
  gridHolder_ = new QWidget(this);
  grid_ = new TileGrid(150, gridHolder_);
  column->addWidget(gridHolder_);
  onSettingsShown(parts_, this, [this] {
    // Several notices in one turn of the event loop give one refresh: the first sets the flag and
    // starts the timer, the others return here, and refresh clears the flag before it reads
    // anything.
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] { refresh(); });
  });
  // Run directly, not through the timer, so that the add tile exists as soon as the constructor
  // ends.
  refresh();
}

void RoleBlock::refresh() {
  pending_ = false;
  QList<DiskRoleTiles::Tile> now;
  for (const DiskRole& r : DiskRoleTiles::list(parts_.record(), role_)) now.append(DiskRoleTiles::tile(r, parts_));
  // Without the built flag, a role with no disk would match the empty starting list and never get
  // its add tile. Skipping an equal list also spares the widgets, and with them the keyboard
  // focus.
  if (built_ && now == shown_) return;
  shown_ = now;
  built_ = true;
  rebuild();
}

void RoleBlock::rebuild() {
  // The old tiles may be the sender of the click that led here: they go at the next turn.
  while (QLayoutItem* item = grid_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Deletion waits for the event loop, so the old tile is hidden now or it would still be
      // painted among the new ones.
      w->hide();
      w->deleteLater();
    }
    // An item taken out of a layout belongs to the caller; deleting it leaves its widget alone.
    delete item;
  }
  tileBoxes_.clear();
  for (int i = 0; i < shown_.size(); ++i) {
    const DiskRoleTiles::Tile& t = shown_[i];
    auto* tile = new ChoiceTile(t.icon, t.name, t.line, t.mounted, false);
    tile->setObjectName(QStringLiteral("diskTile"));
    auto* menu = new QToolButton;
    menu->setObjectName(QStringLiteral("tileMenu"));
    menu->setIcon(Icons::icon(QStringLiteral("ellipsis.circle"), Theme::secondary()));
    menu->setAutoRaise(true);
    menu->setCursor(Qt::PointingHandCursor);
    helpAide(menu, QStringLiteral("Dossier des projets, ou retirer de la liste (rien n'est touché sur le disque)"));
    menu->setAccessibleName(QStringLiteral("Plus d'actions : ") + t.name);  // one per tile: heard with its disk
    auto* box = new TileBox(tile, menu, gridHolder_);
    // The captured index stays right for the button's life, since a new list of tiles comes with
    // new buttons.
    connect(menu, &QToolButton::clicked, this, [this, i, menu] { showTileMenu(i, menu); });
    tile->installEventFilter(this);
    menu->installEventFilter(this);
    grid_->addWidget(box);
    tileBoxes_.append(box);
  }
  // The previous add tile was in the grid too, so the loop above has already sent it for deletion;
  // the pointer moves to the new one here.
  addTile_ =
      new ChoiceTile(QStringLiteral("plus"), QStringLiteral("Ajouter un disque"), QString(), false, true, gridHolder_);
  addTile_->setObjectName(QStringLiteral("addDiskTile"));
  addTile_->setAccessibleName(addName(role_));  // one per role, the same text on each
  connect(addTile_, &ChoiceTile::clicked, this, &RoleBlock::showAddMenu);
  addTile_->installEventFilter(this);
  grid_->addWidget(addTile_);
  // Children added to a parent that is already visible stay hidden until shown.
  for (QWidget* box : tileBoxes_) box->show();
  addTile_->show();
  // The number of rows may have changed: the grid drops its cached sizes, and the layout above is
  // told to ask for the height again.
  grid_->invalidate();
  gridHolder_->updateGeometry();
}

QList<ChoiceTile*> RoleBlock::tiles() const {
  QList<ChoiceTile*> out;
  for (QWidget* box : tileBoxes_) out.append(box->findChild<ChoiceTile*>());
  return out;
}

QToolButton* RoleBlock::menuButton(int index) const {
  return index >= 0 && index < tileBoxes_.size() ? tileBoxes_[index]->findChild<QToolButton*>() : nullptr;
}

// Installed on the tiles, their menu buttons and the add tile. A key that opened a menu is
// consumed, so it does not travel on to the parents.
bool RoleBlock::eventFilter(QObject* watched, QEvent* event) {
  if (!asksForMenu(event)) return QWidget::eventFilter(watched, event);
  if (watched == addTile_) {
    showAddMenu(true);
    return true;
  }
  for (int i = 0; i < tileBoxes_.size(); ++i)
    if (watched == tileBoxes_[i]->findChild<ChoiceTile*>() || watched == menuButton(i)) {
      showTileMenu(i, menuButton(i), true);
      return true;
    }
  return QWidget::eventFilter(watched, event);
}

void RoleBlock::showTileMenu(int index, QWidget* under, bool byKeys) {
  if (index < 0 || index >= shown_.size()) return;
  // A copy, because a refresh can replace the list while this menu is being built or used.
  const DiskRoleTiles::Tile t = shown_[index];
  auto* menu = new QMenu(this);
  // The block is the menu's parent and would otherwise keep each closed menu until its own end.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  // Named after its disk for assistive technology, which names a popup menu by its title.
  menu->setTitle(MenuText::literal(QStringLiteral("Disque ") + t.name));
  menu->setAccessibleName(QStringLiteral("Disque ") + t.name);
  const QString uuid = t.uuid;
  if (parts_.diskState.canSleep() && t.sleeping)
    connect(menu->addAction(QStringLiteral("Réveiller")), &QAction::triggered, this, [this, uuid] {
      // The disk may have woken while the menu was open, so its state is asked again.
      if (parts_.diskState.isSleeping(uuid)) parts_.diskState.wake(uuid);
    });
  if (parts_.diskState.canSleep() && t.mounted)
    connect(menu->addAction(QStringLiteral("Mettre en veille maintenant")), &QAction::triggered, this, [this, uuid] {
      // A returned text is the refusal, passed on to the user; no value means nothing to report.
      if (const std::optional<QString> refused = parts_.diskState.sleepNow(uuid)) parts_.report(*refused);
    });
  QAction* pick = menu->addAction(QStringLiteral("Choisir le dossier des projets…"));
  pick->setEnabled(t.mounted && t.mountPoint);
  // With no mount point this is empty, the entry above is disabled, and pickFolder would return at
  // once.
  const QString mountPoint = t.mountPoint.value_or(QString());
  connect(pick, &QAction::triggered, this, [this, uuid, mountPoint] { pickFolder(uuid, mountPoint); });
  if (!t.folder.isEmpty())
    connect(menu->addAction(QStringLiteral("Projets à la racine du disque")), &QAction::triggered, this, [this, uuid] {
      parts_.change([&](AppSettings& s) { DiskRoleTiles::setFolder(s, role_, uuid, QString()); });
    });
  QAction* never = menu->addAction(QStringLiteral("Ne jamais mettre en veille"));
  never->setCheckable(true);
  // Set before the connection is made, so showing the current state does not write it back to the
  // settings.
  never->setChecked(t.neverSleep);
  connect(never, &QAction::toggled, this,
          [this, uuid](bool on) { DiskRoleTiles::setNeverSleep(parts_.settings, uuid, on); });
  menu->addSeparator();
  QAction* remove = menu->addAction(QStringLiteral("Retirer de la liste"));
  remove->setObjectName(QStringLiteral("removeFromList"));
  connect(remove, &QAction::triggered, this,
          [this, uuid] { parts_.change([&](AppSettings& s) { DiskRoleTiles::remove(s, role_, uuid); }); });
  openMenu_ = menu;
  // popup returns at once, which is why the handlers capture values and not this method's locals
  // by reference.
  menu->popup(under->mapToGlobal(QPoint(0, under->height())));
  if (byKeys) startOnFirstEntry(menu);
}

void RoleBlock::showAddMenu(bool byKeys) {
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->setTitle(addTile_->text());
  menu->setAccessibleName(addTile_->accessibleName());
  const AppSettings& s = parts_.record();
  const QList<VolumeIdentity> offered =
      DiskRoleTiles::candidates(parts_.disks.volumes(), DiskRoleTiles::list(s, role_), DiskRoleTiles::others(s, role_));
  for (const VolumeIdentity& v : offered) {
    QAction* a = menu->addAction(MenuText::literal(DiskRoleTiles::shown(v.name, v.uuid, parts_)));
    // Copied out of the loop, since the list of offered disks is gone by the time an entry is
    // triggered.
    const QString uuid = v.uuid;
    connect(a, &QAction::triggered, this,
            [this, uuid] { parts_.change([&](AppSettings& s) { DiskRoleTiles::add(s, role_, uuid); }); });
  }
  if (offered.isEmpty()) menu->addAction(QStringLiteral("Aucun autre disque branché"))->setEnabled(false);
  openMenu_ = menu;
  menu->popup(addTile_->mapToGlobal(QPoint(0, addTile_->height())));
  if (byKeys) startOnFirstEntry(menu);
}

// Works from its two arguments and not from the shown tiles, so a rebuild while the chooser is
// open does no harm. A cancelled choice or a folder that does not resolve on this disk leaves the
// stored folder as it was.
void RoleBlock::pickFolder(const QString& uuid, const QString& mountPoint) {
  if (mountPoint.isEmpty()) return;
  const std::optional<QString> chosen =
      chooser_.chooseFolder(QStringLiteral("Choisis le dossier qui contient tes projets sur ce disque"), mountPoint,
                            false);
  if (!chosen) return;
  const std::optional<QString> folder = DiskRoleTiles::folderOnDisk(mountPoint, *chosen);
  if (!folder) return;
  parts_.change([&](AppSettings& s) { DiskRoleTiles::setFolder(s, role_, uuid, *folder); });
}
