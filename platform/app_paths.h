#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Where this platform keeps the application's files and finds external disks.
namespace AppPaths {

// The application folder: the user's data folder + "Vantel Studio". Not created here.
QString appSupport();

// The application's configuration folder, where its settings file lies: the user's configuration folder +
// "Vantel Studio". Not created here.
QString config();

// The application's cache folder: the user's cache folder + "Vantel Studio". Not created here.
QString caches();

// Where the application's own crash reports are written: the application folder + "DiagnosticReports".
QString crashReports();
// Where they wait while the application folder lies on a disk that is not plugged in (mayWriteIn): the cache folder
// + "DiagnosticReports".
QString crashReportsWhileAway();

// The short login name of the user running the application.
QString userName();

// Folders under which external disks are mounted (the macOS "/Volumes"): /media/<user>, /run/media/<user>, /media,
// /mnt, and the user's GVfs folder ($XDG_RUNTIME_DIR/gvfs), where its network shares are. VANTEL_MOUNT_ROOTS
// (":"-separated) replaces the list, for tests.
QStringList mountRoots();

// Whether `path` lies inside one of `roots`, where a disk is mounted: the root folder itself is not a disk, and
// "/media/u2" is not under "/media/u". Both sides are cleaned first ("/media/u/", "/media/u/X/../Y"), so every
// screen judges a path alike; a relative path is under none.
bool isUnderRoots(const QString& path, const QStringList& roots);

// The one "is this path on an external disk": isUnderRoots(path, mountRoots()).
bool underMountRoots(const QString& path);

// The name of the external disk `folder` lies on when that disk is not plugged in: followed through its links, the
// folder is inside a disk's folder under a mount root (the user put it there), while nothing is mounted on that
// disk's folder, or it does not exist. None when the folder is on a disk that is there, or on no external disk, or
// inside the disk's folder that holds the user's home (a home kept under /mnt on the system disk).
std::optional<QString> absentDisk(const QString& folder);

// The one rule for every file the application keeps in its folder: nothing is written in `folder` (the application
// folder, or one inside it) while it lies on an external disk that is not plugged in (absentDisk). Written then, it
// would land on this computer's disk in the disk's empty folder, hidden once the disk is mounted over it, or keep
// the disk from being mounted there.
bool mayWriteIn(const QString& folder);

// The folder of the shared project links (the macOS "/Users/Shared"), one the user can always make its links in:
// the session's runtime folder ($XDG_RUNTIME_DIR, /run/user/<uid>: the same path on computers whose users have
// the same uid), else the application's data folder. VANTEL_SHARED_FOLDER replaces it, for tests.
QString sharedFolder();

}  // namespace AppPaths
