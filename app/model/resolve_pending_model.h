#pragma once

#include "app/editing/editing_apps.h"
#include "core/integrations/resolve_prep_request.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class SettingsModel;

// The Resolve preparations that met another open project: one per project, kept in the settings part between
// launches, tried again every minute while Resolve runs, and opened at once when the user asks. The same minute
// keeps the current shoot's Resolve project in step with its folders. Main thread; every script run and every look
// at the system (Resolve running, a folder on disk) happens on the pool.
class ResolvePendingModel : public QObject {
  Q_OBJECT

 public:
  // The project to follow and the folder its Resolve project shows.
  struct Follow {
    QString project;
    QString folder;
  };
  struct Host {
    std::function<bool()> resolveReady;  // blocking: installed, scriptable and running
    std::function<EditingApps::ResolveOutcome(const ResolvePrepRequest&)> run;  // blocking
    std::function<std::optional<Follow>()> follow;  // main thread: none without a project or during an import
    std::function<ResolvePrepRequest(const ResolvePrepRequest&)> sharedResolve;
    std::function<void(const QString&)> report;
    std::function<void(const QString&)> copyPath;  // to the clipboard
    std::function<int()> timelineWidth, timelineHeight;
    std::function<double()> timelineFPS;
  };

  explicit ResolvePendingModel(SettingsModel& settings, QObject* parent = nullptr);
  void setHost(Host host) { host_ = std::move(host); }

  void add(const ResolvePrepRequest& request);
  // One pass over the table, one entry after the other, each only into its project if it is the open one.
  void flush();
  void openNow(const QString& project);
  // The minute's job: the pass, then the follow-up of the current project.
  void follow();

  bool flushing() const { return flushing_; }
  bool following() const { return following_; }

 signals:
  void flushFinished();
  void openFinished(const QString& project);
  void followFinished();

 private:
  void flushNext(QList<ResolvePrepRequest> left);

  SettingsModel& settings_;
  Host host_;
  bool flushing_ = false;
  bool following_ = false;
};
