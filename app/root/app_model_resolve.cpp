// AppModel: DaVinci Resolve, and the Resolve preparations that wait for their project to be opened.
#include "app/root/app_model.h"
#include "app/state/settings_writer.h"

#include "app/import/import_controller.h"
#include "core/ingest/ingest_planner.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QSettings>

// Connects the Resolve runner to the model of pending preparations. Requests enter through the
// addResolvePending hook; the pending model then works through the callbacks of its host, which
// run a request, report text and read the timeline format at the moment of the call. The follow
// callback names the project and folder in use, from the running event or else from the card
// selection.
void AppModel::openPendingInResolve(const QString& project) { resolvePending_.openNow(project); }

void AppModel::wireResolve() {
  // Resolve's configuration folder is the vendor's unless this computer's preferences name another one.
  const QString config = SettingsWriter::value(QStringLiteral("resolveConfigFolder")).toString();
  editingApps_.applySettings(config, settings_.settings().resolveFolders);
  // The folders are read afresh at each signal, while config keeps the value read once above.
  connect(&settings_, &SettingsModel::applying, this, [this, config](const AppSettings&) {
    editingApps_.applySettings(config, settings_.settings().resolveFolders);
  });
  editingApps_.hooks().addResolvePending = [this](const ResolvePrepRequest& request) { resolvePending_.add(request); };

  ResolvePendingModel::Host host;
  // Captured by value, so the callbacks share ownership of the runner.
  const std::shared_ptr<const ResolveRunner> runner = editingApps_.resolve();
  host.resolveReady = [runner] { return runner->ready(); };
  host.run = [runner](const ResolvePrepRequest& request) { return runner->run(request); };
  host.sharedResolve = [this](const ResolvePrepRequest& request) { return editingApps_.sharedResolve(request); };
  host.report = [this](const QString& text) { report(text); };
  host.copyPath = [](const QString& path) {
    // Without a GUI application there is no clipboard, and the call does nothing.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      gui->clipboard()->clear();
      gui->clipboard()->setText(path);
    }
  };
  host.timelineWidth = [this] { return settings_.settings().timelineWidth; };
  host.timelineHeight = [this] { return settings_.settings().timelineHeight; };
  host.timelineFPS = [this] { return settings_.settings().timelineFPS; };
  host.follow = [this]() -> std::optional<ResolvePendingModel::Follow> {
    const auto busy = [](const ImportJob& j) { return j.unfinished(); };
    // One unfinished import is enough to give no project to follow.
    if (std::any_of(imports_.jobs().cbegin(), imports_.jobs().cend(), busy)) return std::nullopt;
    if (const std::optional<EventRecord>& ev = event()) {
      for (const VolumeIdentity& volume : volumes())
        if (volume.uuid == ev->workUUID)
          if (const auto root = disks_.destination(volume))
            return ResolvePendingModel::Follow{ev->project, QDir(root->rootPath).filePath(ev->project)};
      // An event whose work disk is not mounted gives nothing; it does not fall back to the
      // selected project.
      return std::nullopt;
    }
    const std::optional<QString>& project = cards_.selectedProject();
    if (!project) return std::nullopt;
    const std::optional<Destination> root = disks_.destination(disks_.work());
    if (!root) return std::nullopt;
    QString folder = QDir(root->rootPath).filePath(*project);
    const std::optional<QString> base = IngestPlanner::base(projects_.effectiveTemplate(project, false));
    // With root /mnt/a, project Film and base Rushes, the folder is /mnt/a/Film/Rushes; without a
    // base it stays /mnt/a/Film.
    if (base && !base->isEmpty()) folder = QDir(folder).filePath(*base);
    return ResolvePendingModel::Follow{*project, folder};
  };
  resolvePending_.setHost(std::move(host));
}
