#pragma once

#include "app/screens/settings/settings_page.h"
#include "app/screens/settings/shoot_page.h"
#include "app/settings/shoot_pages.h"

#include <QList>
#include <QMap>
#include <QPointer>

#include <functional>

class QLabel;
class QPushButton;

// The shoot settings: a segmented control of the sub-pages this build has, the line that says what the chosen one
// is for, then that sub-page. The choice is remembered under "tournagePage"; "Ce Mac" holds the shoot defaults.
class ShootContainer : public SettingsPage {
  Q_OBJECT
 public:
  using Maker = std::function<QWidget*(QWidget* parent)>;
  // `others`: what makes each sub-page besides "Ce Mac"; for "Ce Mac", the block shown above the shoot defaults.
  ShootContainer(const SettingsParts& parts, QMap<ShootPages::Page, Maker> others, QWidget* parent = nullptr);

  QList<ShootPages::Page> listed() const { return listed_; }
  QPushButton* segment(ShootPages::Page page) const;
  QLabel* line() const { return line_; }
  ShootPages::Page shown() const { return shown_; }
  QWidget* content() const { return content_; }
  ShootPage* defaults() const { return defaults_; }  // null unless "Ce Mac" is shown

 private:
  void build();

  QMap<ShootPages::Page, Maker> others_;
  QList<ShootPages::Page> listed_;
  QMap<ShootPages::Page, QPushButton*> segments_;
  QLabel* line_;
  QWidget* holder_;
  QPointer<QWidget> content_;
  QPointer<ShootPage> defaults_;
  ShootPages::Page shown_ = ShootPages::Page::ceMac;
};
