#pragma once

#include "app/state/app_settings.h"
#include "core/integrations/resolve_pending_table.h"
#include "core/integrations/resolve_prep_request.h"
#include "platform/async.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <optional>

// The settings record and the Resolve preparations waiting for their project, both persisted. Main thread.
class SettingsModel : public QObject {
  Q_OBJECT

 public:
  // Loads the record and the waiting preparations. computerName: the name people gave this computer, the editor's
  // name when none is set (by default the system's pretty host name).
  explicit SettingsModel(QObject* parent = nullptr, std::function<QString()> computerName = {});
  // The settings changed last are on the disk when the part goes.
  ~SettingsModel() override;

  const AppSettings& settings() const { return settings_; }
  // An equal record is stored silently; a real change is saved, applied and announced.
  void setSettings(const AppSettings& settings);
  // An in-place change of the record: always announced, then saved and applied like any change.
  void changeSettings(const std::function<void(AppSettings&)>& change);
  // The editor's name as file names and the team read it, the one the shoot's screens show: the setting, else the
  // computer's name, with "/" and ":" made "-"; a name that cannot name a folder gives way to the computer's.
  QString editorName() const;

  // What the start tells when the record changed last in the run before was still not written at its end.
  const std::optional<QString>& notSavedLastRun() const { return notSavedLastRun_; }
  static inline const QString notSavedLastRunText = QStringLiteral(
      "Les derniers réglages changés avant la fermeture de Vantel Studio n'ont pas pu être enregistrés : le disque "
      "de l'ordinateur était plein ou protégé en écriture. Ils sont revenus à leur état d'avant : vérifie-les dans "
      "les Réglages.");

  const QMap<QString, ResolvePrepRequest>& resolvePending() const { return resolvePending_; }
  void setResolvePending(const QMap<QString, ResolvePrepRequest>& pending);

 signals:
  // A real change, already saved, before settingsChanged: the parts that follow a setting apply it here.
  void applying(const AppSettings& old);
  void settingsChanged();
  void resolvePendingChanged();
  // The record changed last could not be written (the text to show); it is written again at the next change and
  // when the part goes.
  void saveFailed(const QString& text);

 private:
  void react(const AppSettings& old);

  std::function<QString()> computerName_;
  AppSettings settings_;
  QMap<QString, ResolvePrepRequest> resolvePending_;
  ResolvePendingTable pendingTable_;  // with the entries that did not read back, written back unchanged
  std::atomic<bool> lastSaveFailed_{false};
  std::optional<QString> notSavedLastRun_;
  std::atomic<quint64> savesAsked_{0};
  // The mark of a record not yet written, made beside the settings' writer rather than in its turn, so that a write
  // the home holds does not hold it back.
  Async::Serial marks_;
};
