#pragma once

#include "app/state/app_settings.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QuitGuard;
class QWidget;
class SettingsModel;
class WindowModel;

// What the diagnostics blocks need of the application, and nothing more: the settings record, the one way to
// show a failure, the folders they read and write, the secrets to keep out of what they save, and quitting.
struct DiagnosticsAccess {
  std::function<AppSettings()> settings;
  std::function<void(const std::function<void(AppSettings&)>&)> change;  // saved at once
  std::function<void(const QString&)> report;                            // shown to the user and logged
  std::function<void(const QString&)> logError;
  // Calls `refresh` on `receiver` after every change of the settings.
  std::function<void(QObject* receiver, std::function<void()> refresh)> onSettingsChanged;
  QString appSupport;                    // the journal, "erreurs.log", the reset request
  QString crashFolder;                   // where the application's crash reports are written
  std::function<QStringList()> secrets;  // called off the main thread
  std::function<QStringList()> names;    // disk and project names to keep out; off the main thread too
  std::function<void()> quit;            // through the quit guard

  // Everything from the settings and window parts and this platform's folders; quitting goes through `guard`.
  static DiagnosticsAccess of(SettingsModel& settings, WindowModel& window, QuitGuard& guard);
};

// A save panel proposing a file name; the chosen path, none when cancelled.
using SavePanel = std::function<std::optional<QString>(QWidget* parent, const QString& proposedName)>;
// The system's save dialog (QFileDialog).
SavePanel systemSavePanel();
