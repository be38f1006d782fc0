// AppModel: the Resolve project server's role, made with the model and started with the heartbeat.
#include "app/root/app_model.h"

#include "app/editing/resolve_runner.h"
#include "app/event/event_share.h"

void AppModel::wireResolveServer() {
  ResolveServer::Inputs in;
  in.settings = [this]() -> const AppSettings& { return settings_.settings(); };
  in.changeSettings = [this](const std::function<void(AppSettings&)>& change) { settings_.changeSettings(change); };
  in.eventActive = [this] { return library_.event().has_value(); };
  // The central computer's status as the event share last read it.
  in.centralStatus = [this]() -> std::optional<QJsonObject> {
    if (!share_ || !share_->status()) return std::nullopt;
    return share_->status()->toJson();
  };
  in.volumes = [this] { return disks_.volumes(); };
  in.projectDisk = [this] { return projects_.projectDisk(); };

  ResolveServer::System system = ResolveServer::systemSide(notifier_);
  // Resolve as the preparations see it: the same install (a second one or a test's), the same backup script.
  const std::shared_ptr<const ResolveRunner> runner = editingApps_.resolve();
  system.resolveRunning = [runner] { return runner->places().running(); };
  system.backup = [runner](const QMap<QString, QString>& dirs, const QDateTime& at) {
    const EditingApps::ResolveOutcome outcome = runner->backup(dirs, at);
    if (const QString* text = std::get_if<QString>(&outcome)) return ResolveServer::System::BackupOutcome{true, *text};
    return ResolveServer::System::BackupOutcome{false, std::get<ResolvePrepError>(outcome).description()};
  };
  resolveServer_ = std::make_unique<ResolveServer>(std::move(in), std::move(system));
}
