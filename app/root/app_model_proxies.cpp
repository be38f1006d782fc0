// AppModel: the proxies of new clips and their copy to the proxy disk.
#include "app/root/app_model.h"

void AppModel::wireProxies() {
  editingApps_.hooks().queueProxies = [this](const QString& folder, const QStringList& paths,
                                             const std::optional<ResolvePrepRequest>& request,
                                             std::function<void(const QString&)> report) {
    proxies_.queueProxies(folder, paths, request, std::move(report));
  };
  proxies_.setHooks({[this](const ResolvePrepRequest& request) { return editingApps_.sharedResolve(request); },
                     [this](const ResolvePrepRequest& request) { return editingApps_.runResolve(request); }});
  // Every mounted disk may be the work disk of a recent import whose proxies were not all made.
  connect(&disks_, &DisksModel::volumeReady, &proxies_, [this](const VolumeIdentity&, bool card) {
    if (!card) proxies_.resumeProxies();
  });
}
