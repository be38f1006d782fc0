#include "app/screens/settings/settings_window.h"

#include "app/settings/settings_disks.h"
#include "app/screens/settings/disks_page.h"
#include "app/screens/settings/editing_page.h"
#include "app/screens/settings/general_page.h"
#include "app/screens/settings/import_page.h"
#include "app/screens/settings/shoot_container.h"
#include "app/screens/settings/shoot_link_pages.h"
#include "app/settings/settings_parts.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/screen_room.h"
#include "app/screens/shell/scrolling_page.h"
#include "app/screens/shell/tab_order.h"
#include "app/screens/shell/theme.h"
#include "app/state/settings_writer.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QScrollArea>
#include <QSettings>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int kSidebarWidth = 180;
// Beside a page title in the list: the list's padding (8 + 8), the item's (6 + 6), the icon (16) and its gap, and a
// margin for the frame.
constexpr int kTitleRoom = 8 + 8 + 6 + 6 + 16 + 8 + 12;
}  // namespace

SettingsWindow::SettingsWindow(const SettingsParts& parts, FolderChooser& chooser, QWidget* parent)
    : QWidget(parent, Qt::Window), parts_(parts), chooser_(chooser) {
  setWindowTitle(QStringLiteral("Réglages"));
  setObjectName(QStringLiteral("settingsWindow"));
  ScreenRoom::fit(this, QSize(720, 520), QSize(kSidebarWidth + 1 + 600 + 40, 640));

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  sidebar_ = new QListWidget(this);
  sidebar_->setObjectName(QStringLiteral("settingsSidebar"));
  sidebar_->setAccessibleName(QStringLiteral("Pages des réglages"));
  sidebar_->setFixedWidth(kSidebarWidth);
  sidebar_->setFrameShape(QFrame::NoFrame);
  sidebar_->setIconSize(QSize(16, 16));
  sidebar_->setSpacing(1);
  sidebar_->setFont(Theme::font(13));
  sidebar_->setStyleSheet(QStringLiteral("QListWidget { background: %1; padding: 10px 8px; }"
                                         "QListWidget::item { padding: 6px 6px; border-radius: 6px; }"
                                         "QListWidget::item:selected { background: %2; color: %3; }")
                              .arg(Theme::css(Theme::panel()), Theme::css(Theme::field()), Theme::css(Theme::text())));
  row->addWidget(sidebar_);

  auto* divider = new QWidget(this);
  divider->setFixedWidth(1);
  divider->setAutoFillBackground(true);
  QPalette p = divider->palette();
  p.setColor(QPalette::Window, Theme::border());
  divider->setPalette(p);
  row->addWidget(divider);

  area_ = new QScrollArea(this);
  area_->setObjectName(QStringLiteral("settingsPage"));
  area_->setWidgetResizable(true);
  area_->setFrameShape(QFrame::NoFrame);
  area_->setMinimumWidth(520);  // its height is the window's: the page scrolls in whatever the screen leaves
  row->addWidget(area_, 1);
  // Tab goes from the sidebar to the page's controls, in the page's order.
  area_->setFocusPolicy(Qt::NoFocus);
  // Tab from the sidebar, or Shift+Tab round to the page's end, is a move Qt does not scroll to.
  followKeyboard(area_, 0, 8);
  TabOrder::keep(this);
  // Ctrl+W closes it, as it closes the other windows, from whichever control has the keyboard.
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this), &QShortcut::activated, this, &QWidget::close);
  // The shoot sub-pages that need nothing but the settings; the others are handed in by the application.
  shootPages_.insert(ShootPages::Page::postes,
                     [this](QWidget* parent) { return new ShootStationsPage(parts_, parent); });
  shootPages_.insert(ShootPages::Page::suivi, [this](QWidget* parent) { return new ShootFollowPage(parts_, parent); });

  connect(sidebar_, &QListWidget::currentRowChanged, this, [this](int index) {
    const SettingsSection chosen = index >= 0 && index < listed_.size() ? listed_[index] : SettingsSection::general;
    SettingsWriter::setInBackground(SettingsSections::tabKey,
                                    index >= 0 ? SettingsSections::id(chosen) : SettingsSections::tabDefault);
    showPage(chosen);
  });
  onSettingsShown(parts_, this, [this] {
    if (parts_.eventActive() != eventShown_) rebuildSidebar();
  });
  rebuildSidebar();
}

QSet<SettingsSection> SettingsWindow::built() {
  return {SettingsSection::general,  SettingsSection::importer, SettingsSection::disques,
          SettingsSection::tournage, SettingsSection::montage,  SettingsSection::recherche};
}

void SettingsWindow::setMaintenanceSections(QList<SectionMaker> makers) {
  maintenance_ = std::move(makers);
  if (current_ == SettingsSection::general) showPage(current_);
}

void SettingsWindow::setTemplateEditor(SectionMaker maker) {
  templateEditor_ = std::move(maker);
  if (current_ == SettingsSection::montage) showPage(current_);
}

void SettingsWindow::setEditingServices(EditingPage::Services services) {
  editing_ = std::move(services);
  if (current_ == SettingsSection::montage) showPage(current_);
}

void SettingsWindow::setSearchServices(SearchPage::Services services) {
  search_ = std::move(services);
  if (current_ == SettingsSection::recherche) showPage(current_);
}

void SettingsWindow::setTeamPage(std::function<SettingsPage*()> maker) {
  teamPage_ = std::move(maker);
  rebuildSidebar();
  if (current_ == SettingsSection::equipe) showPage(current_);
}

void SettingsWindow::setShootPage(ShootPages::Page page, SectionMaker maker) {
  shootPages_[page] = std::move(maker);
  if (current_ == SettingsSection::tournage) showPage(current_);
}

void SettingsWindow::rebuildSidebar() {
  eventShown_ = parts_.eventActive();
  QSet<SettingsSection> shown = built();
  if (teamPage_) shown.insert(SettingsSection::equipe);
  listed_ = SettingsSections::listed(eventShown_, shown);
  const SettingsSection chosen = SettingsSections::selected(
      SettingsWriter::value(SettingsSections::tabKey, SettingsSections::tabDefault).toString(), listed_);
  {
    const QSignalBlocker block(sidebar_);
    sidebar_->clear();
    // As wide as its longest title needs (icon, gaps and the list's padding around it), 180 at least: no title cut.
    const QFontMetrics metrics(sidebar_->font());
    int width = kSidebarWidth;
    for (SettingsSection s : listed_)
      width = std::max(width, metrics.horizontalAdvance(SettingsSections::title(s)) + kTitleRoom);
    sidebar_->setFixedWidth(width);
    for (SettingsSection s : listed_) {
      auto* item =
          new QListWidgetItem(Icons::icon(SettingsSections::icon(s), Theme::accent()), SettingsSections::title(s));
      item->setSizeHint(QSize(width - 20, 30));
      sidebar_->addItem(item);
    }
    sidebar_->setCurrentRow(int(listed_.indexOf(chosen)));
  }
  if (!page_ || chosen != current_) showPage(chosen);
}

void SettingsWindow::showPage(SettingsSection section) {
  current_ = section;
  // The page's identity is the section: another page starts from its first state.
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(20, 12 + 8, 20, 24 + 8);
  page_ = makePage(section);
  column->addWidget(page_);
  area_->setWidget(holder);  // deletes the previous page
  parts_.diskState.refreshVolumes();
}

SettingsPage* SettingsWindow::makePage(SettingsSection section) {
  if (SettingsSections::content(section) == SettingsSection::equipe && teamPage_) return teamPage_();
  switch (SettingsSections::content(section)) {
    case SettingsSection::importer: return new ImportPage(parts_);
    case SettingsSection::disques: return new DisksPage(parts_, chooser_, projectsRow_);
    case SettingsSection::tournage: return new ShootContainer(parts_, shootPages_);
    case SettingsSection::montage: return new EditingPage(parts_, chooser_, templateEditor_, editing_);
    case SettingsSection::recherche: return new SearchPage(parts_, search_);
    default: {
      auto* page = new GeneralPage(parts_);
      for (const SectionMaker& make : maintenance_)
        if (QWidget* w = make(page)) page->addMaintenance(w);
      return page;
    }
  }
}

void SettingsWindow::present() {
  rebuildSidebar();
  parts_.diskState.refreshVolumes();
  show();
  raise();
  activateWindow();
}

void SettingsWindow::keyPressEvent(QKeyEvent* event) {
  // Escape that no control took closes the window, as a dialog would (without a window manager, the only way).
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}
