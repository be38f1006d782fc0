#pragma once

#include "app/linking/link_system.h"

#include <QMap>
#include <QMutex>
#include <QThread>
#include <QMutexLocker>

// A system that answers as told and writes down what it was asked. Called from the pool's threads.
class FakeLinkSystem : public LinkSystem {
 public:
  struct Mount {
    QString address, share, code;
    bool operator==(const Mount&) const = default;
  };

  std::optional<QString> runAdmin(const AdminRequest& request) override {
    QMutexLocker l(&lock_);
    admin.append(request);
    return adminAnswer;
  }
  bool smbOpen() override {
    QMutexLocker l(&lock_);
    return smb;
  }
  bool accountExists() override {
    QMutexLocker l(&lock_);
    return account;
  }
  QList<QPair<QString, QString>> sharePoints() override {
    QMutexLocker l(&lock_);
    return points;
  }
  MountAnswer mount(const QString& address, const QString& share, const QString& code) override {
    QMutexLocker l(&lock_);
    mounts.append({address, share, code});
    if (refusedSlowly.contains(code)) {
      // A server slow to refuse that code: its answer comes after whatever is asked meanwhile.
      l.unlock();
      QThread::msleep(refusedSlowly.value(code));
      return {13, {}};
    }
    if (mountAnswers.contains(share)) return mountAnswers.value(share);
    const QString at = QStringLiteral("/run/user/1000/gvfs/smb-share:server=%1,share=%2").arg(address, share);
    mounted.append({at, share});
    return {0, {at}};
  }
  QList<QPair<QString, QString>> networkMounts() override {
    QMutexLocker l(&lock_);
    return mounted;
  }
  std::optional<QStringList> remoteShares(const QString& host, const QString& code) override {
    QMutexLocker l(&lock_);
    listed.append({host, QString(), code});
    return remote.value(host);
  }
  std::optional<QString> reachableIPv4(const QString& host) override {
    QMutexLocker l(&lock_);
    return addresses.value(host);
  }

  // What the test reads or changes while the pool may still be asking.
  template <class F>
  auto locked(F&& f) {
    QMutexLocker l(&lock_);
    return f();
  }

  // Read and set from the test's thread while nothing runs on the pool (or through locked()).
  std::optional<QString> adminAnswer;
  bool smb = true;
  bool account = true;
  QList<QPair<QString, QString>> points;
  QMap<QString, MountAnswer> mountAnswers;
  QMap<QString, int> refusedSlowly;  // code -> milliseconds before its refusal
  QList<QPair<QString, QString>> mounted;
  QMap<QString, std::optional<QStringList>> remote;
  QMap<QString, std::optional<QString>> addresses;

  QList<AdminRequest> admin;
  QList<Mount> mounts;
  QList<Mount> listed;

 private:
  QMutex lock_;
};
