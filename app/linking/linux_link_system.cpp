// The real system side of the linking: Samba through the privileged helper, GVfs mounts, the resolver.
#include "app/linking/link_system.h"
#include "app/linking/network_mounts.h"
#include "app/linking/samba_sharing.h"

namespace {

// Adds no logic of its own: what concerns this computer's sharing goes to samba_, what concerns
// the others' shares and hosts goes to mounts_. A call blocks as long as the member it forwards
// to.
class LinuxLinkSystem : public LinkSystem {
 public:
  std::optional<QString> runAdmin(const AdminRequest& request) override { return samba_.runAdmin(request); }
  bool smbOpen() override { return samba_.smbOpen(); }
  bool accountExists() override { return samba_.accountExists(); }
  QList<QPair<QString, QString>> sharePoints() override { return samba_.sharePoints(); }
  MountAnswer mount(const QString& address, const QString& share, const QString& code) override {
    return mounts_.mount(address, share, code);
  }
  QList<QPair<QString, QString>> networkMounts() override { return mounts_.networkMounts(); }
  std::optional<QStringList> remoteShares(const QString& host, const QString& code) override {
    return mounts_.remoteShares(host, code);
  }
  std::optional<QString> reachableIPv4(const QString& host) override { return mounts_.reachableIPv4(host); }

 private:
  // Const members, so the overrides can reach only their const methods.
  const SambaSharing samba_;
  const NetworkMounts mounts_;
};

}  // namespace

// Makes a new object on each call, held by shared_ptr so that a background job can keep its copy
// after the owner is gone.
std::shared_ptr<LinkSystem> LinkSystem::system() { return std::make_shared<LinuxLinkSystem>(); }
