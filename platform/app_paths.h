#pragma once

#include <QString>
#include <QStringList>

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

// The short login name of the user running the application.
QString userName();

// Folders under which external disks are mounted (the macOS "/Volumes"): /media/<user>, /run/media/<user>, /media,
// /mnt, and the user's GVfs folder ($XDG_RUNTIME_DIR/gvfs), where its network shares are. VANTEL_MOUNT_ROOTS
// (":"-separated) replaces the list, for tests.
QStringList mountRoots();

// A folder every user of the machine can read and write, at the same path on every computer (the macOS
// "/Users/Shared"): /var/tmp, which a user can write on a stock system where /home/Shared cannot be made without
// root. VANTEL_SHARED_FOLDER replaces it, for tests.
QString sharedFolder();

}  // namespace AppPaths
