#include "app/model/projects_model.h"

#include "app/model/assign.h"
#include "app/model/cards_model.h"
#include "app/model/library_model.h"
#include "app/model/settings_model.h"
#include "core/ingest/ingest_planner.h"
#include "core/ingest/project_template.h"

ProjectsModel::ProjectsModel(const SettingsModel& settings, const CardsModel& cards, const LibraryModel& library,
                             QObject* parent)
    : QObject(parent), settings_(settings), cards_(cards), library_(library) {
  connect(&settings_, &SettingsModel::applying, this, [this](const AppSettings& old) {
    const AppSettings& s = settings_.settings();
    if (s.workDisks != old.workDisks || s.backupDisks != old.backupDisks || s.archiveDisks != old.archiveDisks)
      refresh(false);
    applyTemplate();
  });
}

void ProjectsModel::setProjects(const QStringList& projects) {
  if (assign(projects_, projects)) emit projectsChanged();
}

void ProjectsModel::setProjectDisk(const QMap<QString, QString>& disks) {
  if (assign(projectDisk_, disks)) emit projectDiskChanged();
}

void ProjectsModel::applyTemplate() {
  const QStringList& folders = settings_.settings().projectFolders;
  ProjectTemplate::setCurrent(folders.isEmpty() ? ProjectTemplate::standard() : ProjectTemplate{folders});
}

QString ProjectsModel::folder(const std::optional<QString>& project, bool photos) const {
  const AppSettings& s = settings_.settings();
  const QString fallback = photos ? s.photoFolder : cards_.rushFolderOverride().value_or(s.rushFolder);
  return s.folderMemory.folder(project, photos, fallback);
}

QString ProjectsModel::effectiveTemplate(const std::optional<QString>& project, bool photos) const {
  const IngestPlanner::Expanded e = IngestPlanner::expand(folder(project, photos), photos);
  if (project && settings_.settings().rootInstead.contains(*project) && !e.base.isEmpty())
    return e.folderTemplate.mid(e.base.size() + 1);
  return e.folderTemplate;
}

std::optional<QString> ProjectsModel::currentProject() const {
  if (library_.event()) return library_.event()->project;
  return cards_.selectedProject();
}

bool ProjectsModel::byDay() const {
  return folder(currentProject(), false).endsWith(QLatin1String("/{date}_{camera}"));
}

std::optional<QString> ProjectsModel::importBase() const {
  const std::optional<QString> project = currentProject();
  const QString video = IngestPlanner::base(effectiveTemplate(project, false)).value_or(QString());
  const QString photo = IngestPlanner::base(effectiveTemplate(project, true)).value_or(QString());
  if (video != photo) return std::nullopt;
  return video;
}

QString ProjectsModel::rememberedBase() const {
  return IngestPlanner::expand(folder(currentProject(), false), false).base;
}
