/*
 * Finds the editing applications by their registered identifiers and passes files to Lightroom
 * Classic. Lookups go through a Finder and launches through an Opener, both replaceable by the
 * caller; url() tries an application's identifiers in order, and isInstalled() and open() rest on
 * it.
 */
#include "core/integrations/linked_app.h"

#include "platform/child_process.h"

#include <QFileInfo>

const QList<LinkedApp>& LinkedApps::allCases() {
  static const QList<LinkedApp> all{LinkedApp::resolve, LinkedApp::captureOne, LinkedApp::lightroom};
  return all;
}

QString LinkedApps::rawValue(LinkedApp app) {
  switch (app) {
    case LinkedApp::resolve: return QStringLiteral("resolve");
    case LinkedApp::captureOne: return QStringLiteral("captureOne");
    case LinkedApp::lightroom: return QStringLiteral("lightroom");
  }
  return {};
}

// Searches allCases(), so an application left out of that list cannot be read back from its word.
std::optional<LinkedApp> LinkedApps::fromRawValue(const QString& raw) {
  for (LinkedApp app : allCases())
    if (rawValue(app) == raw) return app;
  return std::nullopt;
}

QStringList LinkedApps::bundleIDs(LinkedApp app) {
  switch (app) {
    case LinkedApp::resolve:
      return {QStringLiteral("com.blackmagic-design.DaVinciResolve"),
              QStringLiteral("com.blackmagic-design.DaVinciResolveStudio")};
    case LinkedApp::captureOne: return {QStringLiteral("com.captureone.captureone16")};
    case LinkedApp::lightroom: return {QStringLiteral("com.adobe.LightroomClassicCC7")};
  }
  return {};
}

// The root is captured by value, so the finder may outlive the argument it was made from.
LinkedApps::Finder LinkedApps::systemFinder(const QString& resolveRoot) {
  return [resolveRoot](const QString& bundleID) -> std::optional<QString> {
    // Both editions of Resolve install the same program at the same place on this system.
    if (bundleIDs(LinkedApp::resolve).contains(bundleID)) {
      const QFileInfo program(resolveRoot + QStringLiteral("/bin/resolve"));
      if (program.isFile() && program.isExecutable()) return program.filePath();
    }
    return std::nullopt;
  };
}

// For Resolve the free edition's identifier is tried before Studio's; the first one found ends the
// search.
std::optional<QString> LinkedApps::url(LinkedApp app, const Finder& find) {
  for (const QString& id : bundleIDs(app))
    if (auto where = find(id)) return where;
  return std::nullopt;
}

bool LinkedApps::isInstalled(LinkedApp app, const Finder& find) { return url(app, find).has_value(); }

LightroomPrep::Opener LightroomPrep::systemOpener() {
  return [](const QString& app, const QStringList& files) {
    try {
      // Exceptions stop here, so a launch that fails does not interrupt the import that asked for
      // it.
      ChildProcess::launch(app, files);
    } catch (...) {
      // A failed open request is not observed.
    }
  };
}

void LightroomPrep::open(const QStringList& files, const LinkedApps::Finder& find, const Opener& opener) {
  // Without this check an empty list would still start the application, with nothing to open.
  if (files.isEmpty()) return;
  const std::optional<QString> app = LinkedApps::url(LinkedApp::lightroom, find);
  // With the default finder the call ends here, since that finder knows only Resolve's
  // identifiers.
  if (!app) return;
  opener(*app, files);
}
