// AppModel: what the disk services read and ask, answered by the parts.
#include "app/root/app_model.h"

#include <algorithm>

DiskInputs AppModel::diskInputs() {
  DiskInputs in;
  in.settings = [this]() -> const AppSettings& { return settings_.settings(); };
  in.changeSettings = [this](const std::function<void(AppSettings&)>& change) { settings_.changeSettings(change); };
  in.db = [this]() -> const std::shared_ptr<AppDatabase>& { return library_.db(); };
  in.volumes = [this]() -> const QList<VolumeIdentity>& { return disks_.volumes(); };
  in.externalDisks = [this] { return disks_.externalDisks(); };
  in.ejecting = [this]() -> const QSet<QString>& { return disks_.ejecting(); };
  in.event = [this]() -> const std::optional<EventRecord>& { return library_.event(); };
  in.refreshVolumes = [this] { disks_.refreshVolumes(); };
  in.bumpIndexVersion = [this] { library_.bumpIndexVersion(); };
  in.report = [this](const QString& text) {
    // A disk pulled out ends its scan and its check at once: the second message must not take the place of the
    // first while the user has not seen it.
    const std::optional<QString> shown = window_.lastError();
    window_.report(text);
    if (!shown || *shown == text) return;
    // The newest few: a window left alone while disks come and go must not grow an endless alert.
    QStringList kept = shown->split(QStringLiteral("\n\n"));
    if (!kept.contains(text)) kept.append(text);
    window_.setLastError(kept.mid(std::max<qsizetype>(kept.size() - 3, 0)).join(QStringLiteral("\n\n")));
  };
  in.notify = [this](const Notifier::Notification& notification) { notify(notification); };
  in.askSharedFolder = [this](const QString& path) { window_.setSharedFolderFound(path); };
  in.sharedFolderDeclined = [this](const QString& path) { return window_.sharedFolderDeclined().contains(path); };
  in.transferRunning = [this] { return transferRunning(); };
  return in;
}
