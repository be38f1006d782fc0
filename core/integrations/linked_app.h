#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The editing applications the imports hand media to, with the identifiers they are registered under, and the
// Lightroom Classic hand-off.
enum class LinkedApp { resolve, captureOne, lightroom };

namespace LinkedApps {

const QList<LinkedApp>& allCases();  // resolve, captureOne, lightroom
QString rawValue(LinkedApp app);     // "resolve", "captureOne", "lightroom"
std::optional<LinkedApp> fromRawValue(const QString& raw);
QStringList bundleIDs(LinkedApp app);  // in the order they are tried

// Where the application registered under an identifier is installed; nothing when it is not.
using Finder = std::function<std::optional<QString>(const QString& bundleID)>;
// This system's: only DaVinci Resolve has a build here (the vendor's path, "/opt/resolve/bin/resolve", below a
// root that a caller may give); Capture One and Lightroom Classic are never found.
Finder systemFinder(const QString& resolveRoot = QStringLiteral("/opt/resolve"));

// The first identifier of the case that the finder knows; asked again at every call, nothing is cached.
std::optional<QString> url(LinkedApp app, const Finder& find = systemFinder());
bool isInstalled(LinkedApp app, const Finder& find = systemFinder());

}  // namespace LinkedApps

namespace LightroomPrep {

// Asks the application at `app` to open all the files at once.
using Opener = std::function<void(const QString& app, const QStringList& files)>;
Opener systemOpener();

// Hands the files to Lightroom Classic in one open request; nothing when it is not installed or the list is empty.
// Nothing is prepared beforehand and no outcome comes back.
void open(const QStringList& files, const LinkedApps::Finder& find = LinkedApps::systemFinder(),
          const Opener& opener = systemOpener());

}  // namespace LightroomPrep
