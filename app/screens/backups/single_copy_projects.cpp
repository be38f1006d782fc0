/*
 * Shows in one settings row how many projects lie on a single disk, with a button that switches
 * the window to the backups screen. The count comes from ProjectsModel and is written again at
 * each singleDiskProjectsChanged.
 */
#include "app/screens/backups/single_copy_projects.h"

#include "app/model/projects_model.h"
#include "app/model/window_model.h"
#include "app/screens/settings/setting_label.h"
#include "app/screens/shell/theme.h"
#include "app/screens/shell/theme_sheets.h"

#include <QHBoxLayout>
#include <QPushButton>

SingleCopyProjects::SingleCopyProjects(const ProjectsModel& projects, WindowModel& window, QWidget* parent)
    : QWidget(parent), projects_(projects), window_(window) {
  setObjectName(QStringLiteral("singleCopyProjects"));
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(0, 0, 0, 0);
  label_ = new SettingLabel(QStringLiteral("Projets sans deuxième copie"), QString(), this);
  line->addWidget(label_, 1);
  show_ = new QPushButton(QStringLiteral("Voir les sauvegardes"), this);
  show_->setFlat(true);
  show_->setCursor(Qt::PointingHandCursor);
  show_->setStyleSheet(Theme::textButtonSheet(Theme::accent()));
  line->addWidget(show_);
  connect(show_, &QPushButton::clicked, this, [this] { window_.setScreen(Screen::backups); });
  connect(&projects_, &ProjectsModel::singleDiskProjectsChanged, this, &SingleCopyProjects::refresh);
  // The signal tells of later changes only, so the first text is set here.
  refresh();
}

// Static and free of widgets, so the wording can be had from a number alone: 0 gives the
// reassuring sentence, 3 gives "3 projet(s) sur un seul disque.".
QString SingleCopyProjects::help(int count) {
  if (count <= 0) return QStringLiteral("Tous tes projets sont sur au moins deux disques.");
  return QString::number(count) + QStringLiteral(" projet(s) sur un seul disque.");
}

void SingleCopyProjects::refresh() { label_->setHelp(help(int(projects_.singleDiskProjects().size()))); }
