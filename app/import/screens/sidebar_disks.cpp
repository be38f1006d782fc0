/*
 * Rebuilds the whole column of disk rows from the settings and the volumes at each change, instead
 * of patching single rows. Change signals go through a zero timer that merges a burst into one
 * rebuild. Free space of local disks is read through Async::run and kept by mount point; a rebuild
 * shows the last known figure, asks for a new one, and is run again only if the answer differs.
 */
#include "app/import/screens/sidebar_disks.h"

#include "app/import/card_intake_controller.h"
#include "app/import/screens/eject_button.h"
#include "app/model/app_model.h"
#include "app/shell/icons.h"
#include "app/shell/theme.h"
#include "platform/async.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The choice is stored under this key: with another one, the saved choice is no longer found and
// the group starts folded.
const char* kShowOthers = "showOtherDisks";

QLabel* small(const QString& text, int size, const QColor& colour, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  QFont f = l->font();
  f.setPixelSize(size);
  l->setFont(f);
  l->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(colour)));
  return l;
}

QPushButton* header(const QString& text, const QString& symbol, QWidget* parent) {
  auto* b = new QPushButton(Icons::icon(symbol, Theme::secondary()), text, parent);
  b->setFlat(true);
  b->setLayoutDirection(Qt::RightToLeft);  // the chevron after the title
  QFont f = b->font();
  f.setPixelSize(11);
  f.setWeight(QFont::DemiBold);
  b->setFont(f);
  b->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: right; padding: 10px 10px 2px 10px; "
                                  "color: %1; }")
                       .arg(Theme::css(Theme::secondary())));
  return b;
}

}  // namespace

SidebarDisks::SidebarDisks(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(2);
  connect(&model_.disksModel(), &DisksModel::volumesChanged, this, &SidebarDisks::schedule);
  connect(&model_.settingsModel(), &SettingsModel::settingsChanged, this, &SidebarDisks::schedule);
  // Called directly, not scheduled, so the rows exist as soon as the widget does.
  refresh();
}

void SidebarDisks::schedule() {
  if (scheduled_) return;
  // Stays set until the timer fires: three signals in one pass of the event loop give one rebuild.
  // It is cleared before refresh(), so a change announced during the rebuild can schedule another.
  scheduled_ = true;
  QTimer::singleShot(0, this, [this] {
    scheduled_ = false;
    refresh();
  });
}

void SidebarDisks::readSpace(const QString& root) {
  Async::run(
      this, [root] { return DisksModel::readSpace(root).free; },
      [this, root](std::optional<qint64> free) {
        // This test ends the cycle of rebuild, read, rebuild. A first answer of 500 is new and
        // schedules a rebuild; that rebuild reads again, gets 500, and stops. An unreadable disk
        // is stored as an empty value, so contains() is what tells it from a disk not read yet.
        const bool changed = !free_.contains(root) || free_.value(root) != free;
        free_.insert(root, free);
        if (changed) schedule();
      });
}

void SidebarDisks::addRow(const QString& title, const QString& uuid) {
  // Stays empty when no known volume has this uuid: the row is then drawn as unplugged, with the
  // role's title in place of the disk's name.
  std::optional<VolumeIdentity> volume;
  for (const VolumeIdentity& v : model_.volumes())
    if (v.uuid == uuid) volume = v;
  auto* row = new QWidget(this);
  row->setObjectName(QStringLiteral("diskRow"));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(10, 5, 10, 5);
  line->setSpacing(9);
  auto* icon = new QLabel(row);
  icon->setPixmap(Icons::pixmap(volume ? QStringLiteral("externaldrive.fill") : QStringLiteral("externaldrive"), 14,
                                volume ? Theme::accent() : Theme::secondary(), devicePixelRatioF()));
  line->addWidget(icon);
  auto* name = small(volume ? volume->name : title, 13, volume ? Theme::text() : Theme::secondary(), row);
  // The sidebar is narrow: a long name is shortened, whole in its tooltip.
  name->setToolTip(name->text());
  name->setText(name->fontMetrics().elidedText(name->text(), Qt::ElideRight, 84));
  name->setObjectName(QStringLiteral("diskName"));
  line->addWidget(name, 1);
  QString detail = QStringLiteral("débranché");
  std::optional<qint64> free;
  if (volume && volume->rootPath) {
    if (volume->isNetwork()) free = model_.disksModel().networkSpace(*volume).free;
    else if (free_.contains(*volume->rootPath)) free = free_.value(*volume->rootPath);
    // Asked on every rebuild, even with a figure in hand; the answer arrives later and reaches the
    // row through a new rebuild.
    if (!volume->isNetwork()) readSpace(*volume->rootPath);
  }
  // A known volume whose space is not known shows nothing here and "?" in the tooltip; "débranché"
  // is left for a disk that was not found.
  if (volume) detail = free ? CardIntakeController::bytes(*free) : QString();
  line->addWidget(small(detail, 11, Theme::secondary(), row));
  row->setToolTip(volume ? title + QStringLiteral(" · ") +
                               (free ? CardIntakeController::bytes(*free) : QStringLiteral("?")) + QStringLiteral(" libres")
                         : title + QStringLiteral(" · débranché"));
  // Only a mounted local disk under the mount roots can be ejected from here.
  if (volume && volume->isMounted && !volume->isNetwork() && volume->rootPath &&
      DisksModel::underMountRoots(*volume->rootPath)) {
    auto* eject = new EjectButton(model_.intake(), *volume, false, row);
    eject->setObjectName(QStringLiteral("ejectButton"));
    line->addWidget(eject);
  }
  column_->addWidget(row);
}

void SidebarDisks::addGroup(const QString& title, const QList<QString>& uuids) {
  if (uuids.isEmpty()) return;
  column_->addWidget(header(title + QStringLiteral(" (") + QString::number(uuids.size()) + QLatin1Char(')'),
                            QStringLiteral("chevron.down"), this));
  for (const QString& uuid : uuids) addRow(title, uuid);
}

void SidebarDisks::refresh() {
  while (QLayoutItem* item = column_->takeAt(0)) {
    // Deleting a layout item does not delete its widget, so the widget is released separately,
    // once control is back in the event loop.
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  const AppSettings& s = model_.settings();
  QSet<QString> roles;
  // Also records each uuid in roles, so the three groups must be built before the other disks are
  // filtered. A disk listed under two roles gets a row in both.
  const auto uuids = [&roles](const QList<DiskRole>& list) {
    QList<QString> out;
    for (const DiskRole& r : list) {
      out.append(r.uuid);
      roles.insert(r.uuid);
    }
    return out;
  };
  addGroup(QStringLiteral("Travail"), uuids(s.workDisks));
  addGroup(QStringLiteral("Sauvegarde"), uuids(s.backupDisks));
  addGroup(QStringLiteral("Archive"), uuids(s.archiveDisks));
  QList<VolumeIdentity> others;
  for (const VolumeIdentity& v : model_.externalDisks())
    if (!roles.contains(v.uuid)) others.append(v);
  if (others.isEmpty()) return;
  // False when nothing was stored yet, so the group starts folded.
  const bool show = QSettings().value(QLatin1String(kShowOthers)).toBool();
  QPushButton* toggle = header(QStringLiteral("Autres disques (") + QString::number(others.size()) + QLatin1Char(')'),
                               show ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), this);
  toggle->setObjectName(QStringLiteral("otherDisks"));
  // The captured value is the one this button was drawn with; the rebuild makes a new button
  // holding the new value.
  connect(toggle, &QPushButton::clicked, this, [this, show] {
    QSettings().setValue(QLatin1String(kShowOthers), !show);
    schedule();
  });
  column_->addWidget(toggle);
  if (show)
    for (const VolumeIdentity& v : others)
      addRow(v.isNetwork() ? QStringLiteral("Partagé") : QStringLiteral("Pas de rôle"), v.uuid);
}
