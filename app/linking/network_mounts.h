#pragma once

#include "app/linking/link_system.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct VolumeInfo;

// The others' shares seen from here: mounted through GVfs (`gio mount`, the code answered on its standard input),
// found in GVfs's FUSE folder or among the CIFS mounts, listed through libsmbclient, reached on the first IPv4
// address that answers on the SMB port. The code never stands in an argument or the environment. Every call
// blocks: background threads only.
class NetworkMounts {
 public:
  struct Options {
    QString gio = QStringLiteral("/usr/bin/gio");
    QString user;  // empty: the sharing account
    quint16 smbPort = 445;
    double mountTimeout = 60;  // seconds; GVfs answers well before unless the server hangs
    int connectTimeoutMs = 2000;
    // GVfs's FUSE folder shows a new mount a moment after `gio mount` returns (later still on a busy computer).
    double appearTimeout = 20;
  };

  NetworkMounts();
  explicit NetworkMounts(Options options);

  LinkSystem::MountAnswer mount(const QString& address, const QString& share, const QString& code) const;
  QList<QPair<QString, QString>> networkMounts() const;
  std::optional<QStringList> remoteShares(const QString& host, const QString& code) const;
  std::optional<QString> reachableIPv4(const QString& host) const;

  // The most of `gio mount`'s output read: its prompts and errors are a few lines; one that pours out more is stopped
  // and the mount failed.
  static constexpr qsizetype gioOutputLimit = qsizetype(1) << 20;

  // "smb://USER@ADDR/SHARE", the share percent-encoded as a path element.
  static QString mountUrl(const QString& user, const QString& address, const QString& share);
  // What `gio mount` ended with, as a mount status: 0, 13 for a refused code, 89 when cancelled, else 5.
  static int mountStatus(int exitNumber, const QByteArray& output);
  // The network shares among the mounts: GVfs's SMB folders under its own FUSE folder, and CIFS mounts, as
  // (mount path, share name).
  static QList<QPair<QString, QString>> sharesAmong(const QList<VolumeInfo>& mounts, const QList<VolumeInfo>& gvfs);
  // The mount paths of the share once `shares` lists it, asked again every 100 ms until the deadline; nothing when
  // it never showed.
  static QStringList awaitShare(const std::function<QList<VolumeInfo>()>& shares, const QString& address,
                                const QString& share, double timeoutSeconds);
  // The resolver's IPv4 answers without loopback addresses and without repeats, in their order.
  static QStringList distinctIPv4(const QStringList& resolved);
  // The host's IPv4 addresses (blocks on the resolver).
  static QStringList ipv4s(const QString& host);

 private:
  QString user() const;

  Options options_;
};
