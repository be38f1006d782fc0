/*
 * Binds the diagnostics blocks to the live settings, window, quit guard and platform folders
 * through plain functions, so a block can be built with other functions in their place.
 */
#include "app/screens/diagnostics/diagnostics_access.h"

#include "app/diagnostics/diagnostics_names.h"
#include "app/diagnostics/diagnostics_secrets.h"
#include "app/model/settings_model.h"
#include "app/model/window_model.h"
#include "app/screens/shell/closing_file_dialog.h"
#include "app/screens/shell/quit_guard.h"
#include "app/state/error_log.h"
#include "core/database/app_database.h"
#include "platform/app_paths.h"

// The lambdas keep references, so `settings`, `window` and `guard` must outlive the returned value
// and its copies.
DiagnosticsAccess DiagnosticsAccess::of(SettingsModel& settings, WindowModel& window, QuitGuard& guard) {
  DiagnosticsAccess a;
  a.settings = [&settings] { return settings.settings(); };
  a.change = [&settings](const std::function<void(AppSettings&)>& change) { settings.changeSettings(change); };
  a.report = [&window](const QString& text) { window.report(text); };
  a.logError = &ErrorLog::append;
  a.onSettingsChanged = [&settings](QObject* receiver, std::function<void()> refresh) {
    // With `receiver` as context, Qt drops the connection when that object is destroyed.
    QObject::connect(&settings, &SettingsModel::settingsChanged, receiver, std::move(refresh));
  };
  a.appSupport = AppDatabase::appSupport();
  a.crashFolder = AppPaths::crashReports();
  a.secrets = &DiagnosticsSecrets::values;
  // Captures nothing and asks for the folders at each call, so disks mounted since construction
  // are taken into account.
  a.names = [] {
    return DiagnosticsNames::known(AppDatabase::appSupport() + QStringLiteral("/vantel.sqlite"),
                                   AppPaths::mountRoots());
  };
  a.quit = [&guard] { guard.quit(); };
  return a;
}

SavePanel systemSavePanel() {
  return
      [](QWidget* parent, const QString& proposedName) { return ClosingFileDialog::askSavePath(parent, proposedName); };
}
