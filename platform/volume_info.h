#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One mounted file system as this platform describes it: what the mount table says, the identity read from the
// device (libblkid) or from the network source, and whether it is an external disk rather than a system mount.
struct VolumeInfo {
  QString mountPoint;  // absolute, clean
  QString source;      // device node, "//host/share" or "host:/path"
  QString fsType;
  std::optional<QString> uuid;         // file-system UUID of the device
  std::optional<QString> label;        // file-system label of the device
  std::optional<QString> remountHost;  // network mounts only
  std::optional<QString> remountPath;  // network mounts only, begins with "/"

  bool operator==(const VolumeInfo&) const = default;

  struct Space {
    std::optional<qint64> free;      // bytes available to the user
    std::optional<qint64> capacity;  // bytes in all
    // Files that can still be made there; unknown where the file system keeps no such count.
    std::optional<qint64> freeFiles = std::nullopt;
  };

  // Every entry of a mountinfo text, in table order, without identity (uuid/label/remount left empty).
  static QList<VolumeInfo> parseMountTable(const QByteArray& mountinfo);

  // True for the mounts of external disks: backed by a device or a network share, and mounted under one of the
  // mount roots or from a removable device. Never the system's own mounts.
  static bool isExternal(const VolumeInfo& mount, const QStringList& mountRoots);

  // Fills uuid and label (from the device) or the remount host and path (network mounts).
  static void identify(VolumeInfo& mount);

  // Free space and capacity of the file system holding the path (statvfs); nothing known when it cannot be read.
  static Space space(const QString& path);

  // Whether a folder takes no new file: no write permission, mounted read-only, or turned read-only by the kernel
  // after a disk error (errors=remount-ro), which neither the mount table nor access() show: that last is seen by
  // making a file without a name, a write to the disk's journal; `tryAFile` false leaves it out.
  static bool refusesWrites(const QString& folder, bool tryAFile = true);

  // GVfs mounts all of a user's shares in one FUSE file system ($XDG_RUNTIME_DIR/gvfs), one folder per share named
  // "smb-share:server=H,share=S[,user=U][,port=P]" with the values %-escaped. The volume of such a folder: mounted
  // there, fsType "network", source "//H/S", named S. Nothing for other folders (sftp, cloud drives…).
  static std::optional<VolumeInfo> gvfsShare(const QString& gvfsRoot, const QString& folderName);

  // The name a disk is shown by in errors and on screens, from the folder it is mounted at (with or without a
  // trailing slash): a share GVfs mounted is « LABEL (Computer) », its share's label and the server it came from,
  // never GVfs's folder name; any other folder its `label` when known, else the folder's own name.
  static QString diskName(const QString& mountPath, const std::optional<QString>& label = std::nullopt);
  // « LABEL (Computer) »: the name of a disk another computer shares.
  static QString computerDiskName(const QString& label, const QString& computer);

  // Whether the mount is this user's own GVfs FUSE mount; other users' (seen by root) are not ours to open.
  static bool isOwnGvfs(const VolumeInfo& mount);

  // The share volumes inside the user's GVfs mounts among these, listed from their folders now.
  static QList<VolumeInfo> gvfsShares(const QList<VolumeInfo>& mounts);
};
