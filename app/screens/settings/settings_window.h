#pragma once

#include "app/settings/settings_parts.h"
#include "app/screens/settings/editing_page.h"
#include "app/screens/settings/search_page.h"
#include "app/screens/settings/settings_page.h"
#include "app/settings/settings_section.h"
#include "app/settings/shoot_pages.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>

class FolderChooser;
class QListWidget;
class QScrollArea;

// The settings window: the list of pages on the left (180 wide), a divider, and the chosen page, scrolling. The
// page last chosen is remembered under "settingsTab"; choosing another page makes it afresh.
class SettingsWindow : public QWidget {
  Q_OBJECT
 public:
  // A section of another area placed in the general page, made each time the page is.
  using SectionMaker = std::function<QWidget*(QWidget* parent)>;

  SettingsWindow(const SettingsParts& parts, FolderChooser& chooser, QWidget* parent = nullptr);

  // The pages this build has content for.
  static QSet<SettingsSection> built();

  // The general page's maintenance sections, in order.
  void setMaintenanceSections(QList<SectionMaker> makers);
  // The disks page's row of the projects kept on one disk only.
  void setProjectsRow(SectionMaker maker) { projectsRow_ = std::move(maker); }
  // The folder template's tree on the editing page.
  void setTemplateEditor(SectionMaker maker);
  // What the editing page asks of the editing applications.
  void setEditingServices(EditingPage::Services services);
  // A sub-page of the shoot settings besides "Ce Mac".
  void setShootPage(ShootPages::Page page, SectionMaker maker);
  // What the search page asks of the describer and the library.
  void setSearchServices(SearchPage::Services services);
  // The shared-library page, made by the team's screens; without it the page is not listed.
  void setTeamPage(std::function<SettingsPage*()> maker);

  QListWidget* sidebar() const { return sidebar_; }
  QList<SettingsSection> listed() const { return listed_; }
  SettingsSection current() const { return current_; }
  SettingsPage* page() const { return page_; }
  QScrollArea* pageArea() const { return area_; }

  // Shows the window on the remembered page, in front.
  void present();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void rebuildSidebar();
  void showPage(SettingsSection section);
  SettingsPage* makePage(SettingsSection section);

  SettingsParts parts_;
  FolderChooser& chooser_;
  QList<SectionMaker> maintenance_;
  SectionMaker projectsRow_;
  SectionMaker templateEditor_;
  EditingPage::Services editing_;
  SearchPage::Services search_;
  std::function<SettingsPage*()> teamPage_;
  QMap<ShootPages::Page, SectionMaker> shootPages_;
  QListWidget* sidebar_;
  QScrollArea* area_;
  QList<SettingsSection> listed_;
  SettingsSection current_ = SettingsSection::general;
  QPointer<SettingsPage> page_;
  bool eventShown_ = false;
};
