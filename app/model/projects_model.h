#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class CardsModel;
class LibraryModel;
class SettingsModel;

// The projects, the work disk remembered for each, and the folder templates a card is copied into. Main thread.
class ProjectsModel : public QObject {
  Q_OBJECT

 public:
  // Reads the settings, the card choices (project, queued card's folder) and the running event.
  ProjectsModel(const SettingsModel& settings, const CardsModel& cards, const LibraryModel& library,
                QObject* parent = nullptr);

  const QStringList& projects() const { return projects_; }
  void setProjects(const QStringList& projects);
  const QMap<QString, QString>& projectDisk() const { return projectDisk_; }
  void setProjectDisk(const QMap<QString, QString>& disks);
  // The project lists come with the projects screens.
  void refresh(bool /*background*/) {}

  // Sets the process's project folder template from the settings' folder list.
  void applyTemplate();

  // The remembered video (or photo) folder template of a project, else the fallback setting.
  QString folder(const std::optional<QString>& project, bool photos) const;
  // That template as the planner receives it: without its base for a project copied to its root.
  QString effectiveTemplate(const std::optional<QString>& project, bool photos) const;
  // For the event's project, else the selected one.
  bool byDay() const;
  std::optional<QString> importBase() const;
  QString rememberedBase() const;

 signals:
  void projectsChanged();
  void projectDiskChanged();

 private:
  std::optional<QString> currentProject() const;

  const SettingsModel& settings_;
  const CardsModel& cards_;
  const LibraryModel& library_;
  QStringList projects_;
  QMap<QString, QString> projectDisk_;
};
