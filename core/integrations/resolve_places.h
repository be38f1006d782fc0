#pragma once

#include <QMap>
#include <QString>

// Where DaVinci Resolve lives on this system: the vendor installs it under one folder ("/opt/resolve"), and keeps
// each user's configuration, with the list of project libraries, in a folder of the user's own.
struct ResolvePlaces {
  QString root = QStringLiteral("/opt/resolve");
  QString configFolder;  // empty: the vendor's folder for this user (defaultConfigFolder)

  QString program() const { return root + QStringLiteral("/bin/resolve"); }
  QString scriptingLibrary() const { return root + QStringLiteral("/libs/Fusion/fusionscript.so"); }
  QString scriptingFolder() const { return root + QStringLiteral("/Developer/Scripting"); }
  QString modulesFolder() const { return scriptingFolder() + QStringLiteral("/Modules"); }
  QString libraryList() const;

  // "~/.local/share/DaVinciResolve/configs".
  static QString defaultConfigFolder();
  // The vendor's root, or the one VANTEL_RESOLVE_ROOT names (a second install, a test's fixture).
  static ResolvePlaces system(const QString& configFolder = QString());

  // The scripting library is there: preparations can run.
  bool scriptingInstalled() const;
  // A process of the program runs, as /proc shows it (the program itself, or a script run by an interpreter).
  bool running() const;

  // The application's environment with Resolve's three scripting variables set.
  QMap<QString, QString> scriptEnvironment() const;

  friend bool operator==(const ResolvePlaces&, const ResolvePlaces&) = default;
};
