#include "app/screens/archives/shoot_return_sheet.h"

#include "app/import/card_intake_controller.h"
#include "app/model/archives_model.h"
#include "app/model/disks_model.h"
#include "app/model/settings_model.h"
#include "app/screens/projects/disk_choice.h"
#include "app/screens/projects/space_cache.h"
#include "app/screens/shell/breaking_label.h"
#include "app/screens/shell/clear_layout.h"
#include "app/screens/shell/help_texts.h"
#include "app/screens/shell/screen_room.h"
#include "app/screens/shell/scrolling_page.h"
#include "app/screens/shell/tab_order.h"
#include "app/screens/shell/theme.h"
#include "common/french_counts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

ShootReturnSheet::ShootReturnSheet(SettingsModel& settings, DisksModel& disks, ArchivesModel& archives, QWidget* parent)
    : QDialog(parent), settings_(settings), disks_(disks), archives_(archives) {
  setObjectName(QStringLiteral("shootReturnSheet"));
  setWindowTitle(QStringLiteral("Retour de tournage"));
  setFixedWidth(600);
  space_ = new SpaceCache(disks_, this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(14);
  // The disk's and the projects' names go on to further lines, also a long one in one word.
  title_ = new BreakingLabel;
  title_->setFont(Theme::font(15, QFont::DemiBold));
  column->addWidget(title_);
  column->addWidget(Theme::label(HelpTexts::shootReturn(), {.size = 12, .colour = Theme::secondary(), .wrap = true}));
  reading_ = Theme::label(QStringLiteral("Lecture des projets du disque…"),
                          {.size = 12, .colour = Theme::secondary(), .wrap = true});
  reading_->setObjectName(QStringLiteral("shootReading"));
  column->addWidget(reading_);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setMaximumHeight(420);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll->setFocusPolicy(Qt::NoFocus);  // a filler: the controls in it are the stops
  // Tab from « Lancer le retour » comes back to the first project, Shift+Tab from « Fermer » to the last: in view,
  // each tile with its project's name.
  followKeyboard(scroll, 0, 8, true);
  auto* list = new QWidget;
  rows_ = new QVBoxLayout(list);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(12);
  scroll->setWidget(list);
  column->addWidget(scroll);
  night_ = Theme::label(QStringLiteral("Mode nuit : rien ne part tout seul, mais tu peux lancer le retour maintenant."),
                        {.size = 11, .colour = Theme::secondary(), .wrap = true});
  column->addWidget(night_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  close_ = new QPushButton(QStringLiteral("Fermer"));
  close_->setObjectName(QStringLiteral("shootClose"));
  start_ = new QPushButton(QStringLiteral("Lancer le retour"));
  start_->setObjectName(QStringLiteral("shootStart"));
  start_->setDefault(true);
  buttons->addWidget(close_);
  buttons->addWidget(start_);
  column->addLayout(buttons);

  connect(close_, &QPushButton::clicked, this, [this] {
    archives_.closeShootReturn();
    if (!archives_.shootReturn()) accept();
  });
  connect(start_, &QPushButton::clicked, &archives, &ArchivesModel::startShootReturn);
  // Tab as the sheet reads: the projects, then « Fermer » and « Lancer le retour », the rows made at each redraw
  // included.
  TabOrder::keep(this);
  connect(&archives, &ArchivesModel::shootChanged, this, &ShootReturnSheet::refresh);
  connect(&disks_, &DisksModel::volumesChanged, this, &ShootReturnSheet::refresh);
  connect(space_, &SpaceCache::changed, this, &ShootReturnSheet::refresh);
  refresh();
}

void ShootReturnSheet::refresh() {
  const ArchivesModel& archives = archives_;
  const std::optional<VolumeIdentity>& disk = archives.shootDisk();
  title_->setText(QStringLiteral("Retour de tournage · ") + (disk ? disk->name : QString()));
  // The rows are drawn anew: the keyboard on a row's tile goes to that row's new tile, also while the tile's menu
  // still holds it.
  const QPointer<QWidget> focused = focusWidget();
  int focusedRow = -1;
  for (int i = 0; focused && i < rows_->count(); ++i)
    if (QWidget* row = rows_->itemAt(i)->widget(); row && row->isAncestorOf(focused)) focusedRow = i;
  clearLayout(rows_);
  const QList<ShootItem> items = archives.shootReturn().value_or(QList<ShootItem>());
  reading_->setVisible(archives.shootReading());
  const AppSettings& s = settings_.settings();
  QWidget* refocus = nullptr;
  for (int index = 0; index < items.size(); ++index) {
    const ShootItem& item = items[index];
    auto* row = new QFrame;
    row->setObjectName(QStringLiteral("shootRow"));
    row->setStyleSheet(QStringLiteral("#shootRow { background: %1; border: 2px solid %1; border-radius: 8px; }"
                                      "#shootRow:focus { border-color: %2; }")
                           .arg(Theme::css(Theme::tile()), Theme::css(Theme::accent())));
    auto* lines = new QVBoxLayout(row);
    lines->setContentsMargins(10, 10, 10, 10);
    lines->setSpacing(4);
    auto* name = new BreakingLabel(item.name);
    name->setFont(Theme::font(13, QFont::DemiBold));
    lines->addWidget(name);
    if (item.found && item.homeUUID) {
      const std::optional<VolumeIdentity> home = disks_.mounted(*item.homeUUID);
      const QString where = home ? home->name : QStringLiteral("?");
      auto* at = new BreakingLabel(QStringLiteral("À la maison sur ") + where);
      at->setFont(Theme::font(12));
      Theme::setColour(at, Theme::secondary());
      lines->addWidget(at);
      // No control of its own: the tile is the stop, so that its result and verdict come into view by keys alone
      // and are heard with its project.
      row->setFocusPolicy(Qt::TabFocus);
      QStringList heard{item.name, item.step};
      if (item.verdict) heard << item.verdict->text;
      row->setAccessibleName(heard.join(QStringLiteral(" · ")));
      if (index == focusedRow) refocus = row;
    } else {
      auto* choice = new DiskChoice(QStringLiteral("Disque de la maison"), std::nullopt);
      choice->setObjectName(QStringLiteral("shootHome"));
      QList<VolumeIdentity> homes;
      for (const VolumeIdentity& v : disks_.mountedWork())
        if (!disk || v.uuid != disk->uuid) homes.append(v);
      choice->setChoice(
          homes, item.homeUUID, [this](const VolumeIdentity& v) { return space_->free(v); }, disks_.volumes());
      // One tile per project: heard with the project it sets the home of.
      choice->setAccessibleName(item.name + QStringLiteral(" · ") + choice->accessibleName());
      if (index == focusedRow) refocus = choice;
      connect(choice, &DiskChoice::chosen, this,
              [this, index](const std::optional<QString>& uuid) { archives_.chooseShootHome(index, uuid); });
      lines->addWidget(choice);
      lines->addWidget(choice->warning());
    }
    if (item.toCopy && !item.verdict && !item.running) {
      QString left = QStringLiteral("Rien de nouveau à copier.");
      if (item.toCopy->count() > 0) {
        left = QStringLiteral("À copier : ") + QString::number(item.toCopy->count()) +
               QStringLiteral(" fichier(s) · ") + FrenchCounts::bytes(item.toCopy->bytes());
        if (!item.toCopy->conflicts.isEmpty())
          left += QStringLiteral(" · ") + QString::number(item.toCopy->conflicts.size()) +
                  QStringLiteral(" plus récent(s) à la maison, gardé(s)");
      }
      lines->addWidget(Theme::label(left, {.size = 12, .colour = Theme::secondary(), .wrap = true}));
    }
    if (s.backupProjects.contains(item.name)) {
      const std::optional<VolumeIdentity> backup = archives.projectBackupVolume();
      auto* also = new BreakingLabel(QStringLiteral("À sauvegarder : copié aussi sur ") +
                                     (backup ? backup->name : QStringLiteral("la sauvegarde (débranchée)")));
      also->setFont(Theme::font(11));
      Theme::setColour(also, Theme::secondary());
      lines->addWidget(also);
    }
    auto* progress = new QHBoxLayout;
    progress->setSpacing(6);
    if (item.running) {
      auto* busy = new QProgressBar;
      busy->setRange(0, 0);
      busy->setFixedWidth(60);
      busy->setTextVisible(false);
      progress->addWidget(busy);
    }
    auto* step = Theme::label(item.step, {.size = 12, .colour = Theme::text(), .wrap = true});
    step->setObjectName(QStringLiteral("shootStep"));
    progress->addWidget(step, 1);
    lines->addLayout(progress);
    if (item.verdict) {
      auto* verdict =
          Theme::label(item.verdict->text, {.size = 13,
                                            .weight = QFont::DemiBold,
                                            .colour = item.verdict->canEmpty ? Theme::green() : Theme::orange(),
                                            .wrap = true});
      verdict->setObjectName(QStringLiteral("shootVerdict"));
      lines->addWidget(verdict);
    }
    rows_->addWidget(row);
    if (refocus && row->isAncestorOf(refocus)) {
      row->show();  // the layout would show it at the next turn, too late to take the keyboard
      refocus->setFocus(Qt::OtherFocusReason);
    }
  }
  rows_->addStretch(1);
  // The sheet opens while the disk's projects are still read, on « Fermer »: once they show, the keyboard starts at
  // the first of them, as reading does.
  if (!projectsShown_ && !items.isEmpty()) {
    projectsShown_ = true;
    const QWidget* at = focusWidget();
    if (!at || at == close_ || at == start_) {
      for (int i = 0; i < rows_->count(); ++i)
        if (QWidget* row = rows_->itemAt(i)->widget()) row->show();  // the layout would show them too late
      TabOrder::focusFirst(rows_->parentWidget());
    }
  }
  night_->setVisible(s.nightPolicy.isNight(QDateTime::currentDateTime()));
  // Opened while the disk was read, the sheet grows to show the projects that came since, not past the screen.
  if (isVisible() && !items.isEmpty()) {
    QWidget* list = rows_->parentWidget();
    auto* scroll = qobject_cast<QScrollArea*>(list->parentWidget()->parentWidget());
    const int inside = scroll->viewport()->width();
    const int needed = list->hasHeightForWidth() ? list->heightForWidth(inside) : list->sizeHint().height();
    if (const int more = std::min(needed, scroll->maximumHeight()) - scroll->viewport()->height(); more > 0) {
      ScreenRoom::fit(this, QSize(minimumWidth(), 0), QSize(width(), height() + more));
      if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        if (frameGeometry().bottom() > area.bottom())
          move(x(), std::max(area.top(), y() - (frameGeometry().bottom() - area.bottom())));
      }
    }
  }
  const bool running = archives.shootRunning();
  close_->setEnabled(!running);
  start_->setEnabled(!running && std::any_of(items.cbegin(), items.cend(),
                                             [](const ShootItem& r) { return r.homeUUID && !r.verdict; }));
}
