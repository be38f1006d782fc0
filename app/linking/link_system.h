#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// What the linking asks of the system: Samba for opening this computer (through one privileged helper), GVfs or
// CIFS mounts of the others' shares, the probes. Every call blocks: the linking calls them off the GUI thread.
// Tests give a fake.
class LinkSystem {
 public:
  virtual ~LinkSystem() = default;

  // One run of the privileged helper. The code, when there is one, reaches it on standard input only.
  struct AdminRequest {
    enum class Kind { open, share, unshare };
    Kind kind = Kind::open;
    QString code;                           // open: the sharing account's password
    std::optional<QString> exchange;        // open: the exchange folder, on the central computer
    QList<QPair<QString, QString>> shares;  // open, share: (folder, share name)
    QString name;                           // unshare: the share's name
  };
  // Absent on success; the empty text when the user dismissed the password dialog; else the error text.
  virtual std::optional<QString> runAdmin(const AdminRequest& request) = 0;

  // Probes: this computer's SMB service answers (1 s connect to port 445), the sharing account exists, the
  // share points the helper made (name and folder).
  virtual bool smbOpen() = 0;
  virtual bool accountExists() = 0;
  virtual QList<QPair<QString, QString>> sharePoints() = 0;

  // Mounts one share of another computer with the sharing account and the code. status 0 and the mount path on
  // success; 13 for a refused code; another number otherwise (89 when cancelled).
  struct MountAnswer {
    int status = 0;
    QStringList mountPaths;
  };
  virtual MountAnswer mount(const QString& address, const QString& share, const QString& code) = 0;
  // The mounted network volumes (not local), as (mount path, share name).
  virtual QList<QPair<QString, QString>> networkMounts() = 0;

  // The disk shares another computer offers with that code; absent when it did not answer or refused.
  virtual std::optional<QStringList> remoteShares(const QString& host, const QString& code) = 0;
  // The first IPv4 address of the host on which port 445 answers.
  virtual std::optional<QString> reachableIPv4(const QString& host) = 0;

  // The real one: Samba, GVfs, the system's resolver.
  static std::shared_ptr<LinkSystem> system();
};
