/*
 * Holds the window's state and tells the views when it changes. Each setter goes through assign
 * and emits its signal only when that reports a change. The answer about a shared folder ends in
 * the settings or in the set of declined paths, and clears the question both ways.
 */
#include "app/model/window_model.h"

#include "app/diagnostics/tester_journal_writer.h"
#include "app/model/assign.h"
#include "app/model/settings_model.h"
#include "app/state/error_log.h"

#include <algorithm>

WindowModel::WindowModel(SettingsModel& settings, QObject* parent) : QObject(parent), settings_(settings) {}

void WindowModel::setScreen(Screen screen) {
  if (!assign(screen_, screen)) return;
  TesterJournalWriter::screen(settings_.settings(), toString(screen));
  emit screenChanged();
}

void WindowModel::setLastError(const std::optional<QString>& text) {
  if (assign(lastError_, text)) emit lastErrorChanged();
}

void WindowModel::report(const QString& text) {
  setLastError(text);
  // Log and journal get each report, even when the same text is already shown and no signal goes
  // out.
  ErrorLog::append(QStringLiteral("Affiché : ") + text);
  TesterJournalWriter::errorNoted(settings_.settings());
}

void WindowModel::setAskBackupDiskFor(const std::optional<QString>& project) {
  if (assign(askBackupDiskFor_, project)) emit askBackupDiskForChanged();
}

void WindowModel::setSharedFolderFound(const std::optional<QString>& path) {
  if (assign(sharedFolderFound_, path)) emit sharedFolderFoundChanged();
}

void WindowModel::answerSharedFolder(bool use) {
  if (!sharedFolderFound_) return;
  const QString path = *sharedFolderFound_;
  if (!use) {
    sharedFolderDeclined_.insert(path);
    setSharedFolderFound(std::nullopt);
    return;
  }
  // Saved before the signal below, so its listeners already find the new folder in the settings.
  settings_.changeSettings([&](AppSettings& s) { s.sharedIndexFolder = path; });
  setSharedFolderFound(std::nullopt);
  emit sharedFolderChosen();  // the index is shared at once; the event share's round joins it with event mode
}
