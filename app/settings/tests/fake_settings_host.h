/*
 * Stands in for the settings host and the folder panels in tests. Getters answer from public
 * fields the test fills, while calls that act leave a trace in counters and lists. Writing a field
 * emits nothing, so a test calls touch() afterwards to make listeners read again.
 */
#pragma once
// A settings host whose every value a test sets by hand; changes are counted as the saves they would be.
#include "app/settings/folder_chooser.h"
#include "app/settings/settings_host.h"

#include <QSet>

class FakeSettingsHost : public SettingsHost {
 public:
  AppSettings record;
  int saves = 0;
  QList<VolumeIdentity> mounted;
  QList<VolumeRecord> known;
  QMap<QString, qint64> free;
  bool event = false;
  QSet<QString> asleep;
  QMap<QString, QString> heldBy;  // uuid → team member
  std::optional<QString> refusal;
  QStringList slept, woken, reported;
  QStringList sleepLog;
  QMap<QString, DiskHealth::Status> health;
  int healthChecks = 0;
  int volumeRefreshes = 0;
  bool smartctl = true;

  const AppSettings& settings() const override { return record; }
  // Works on the record itself and compares it with a copy taken before: an edit that changes
  // nothing adds no save, yet changed() is still emitted.
  void changeSettings(const std::function<void(AppSettings&)>& change) override {
    const AppSettings old = record;
    change(record);
    if (record != old) ++saves;
    emit changed();
  }
  QList<VolumeIdentity> volumes() const override { return mounted; }
  void refreshVolumes() override { ++volumeRefreshes; }
  QList<VolumeRecord> knownDisks() const override { return known; }
  std::optional<qint64> freeBytes(const VolumeIdentity& v) const override {
    // A disk absent from the map has unknown space, which differs from a stored 0.
    return free.contains(v.uuid) ? std::optional<qint64>(free.value(v.uuid)) : std::nullopt;
  }
  bool eventActive() const override { return event; }
  bool resolve = false;
  bool resolveInstalled() const override { return resolve; }
  bool sleepService = true;
  bool canSleep() const override { return sleepService; }
  bool isSleeping(const QString& uuid) const override {
    // Mounting wins: a uuid listed in asleep stops counting as asleep once it is among the mounted
    // volumes.
    return asleep.contains(uuid) &&
           std::none_of(mounted.begin(), mounted.end(), [&](const VolumeIdentity& v) { return v.uuid == uuid; });
  }
  QString offLabel(const QString& uuid) const override {
    // Sleep comes before the holder, so an unmounted disk in both asleep and heldBy reads "en
    // veille".
    if (isSleeping(uuid)) return QStringLiteral("en veille");
    if (heldBy.contains(uuid)) return QStringLiteral("chez ") + heldBy.value(uuid);
    return QStringLiteral("débranché");
  }
  std::optional<QString> sleepNow(const QString& uuid) override {
    // A refusal returns before the uuid is noted, so slept holds accepted requests only; asleep
    // isn't changed either way.
    if (refusal) return refusal;
    slept << uuid;
    return std::nullopt;
  }
  void wake(const QString& uuid) override { woken << uuid; }
  QStringList recentSleepLog() const override { return sleepLog; }
  QMap<QString, DiskHealth::Status> diskHealth() const override { return health; }
  void recheckDiskHealth() override {
    health.clear();
    ++healthChecks;
    emit changed();
  }
  bool smartctlInstalled() const override { return smartctl; }
  void report(const QString& text) override { reported << text; }

  void touch() { emit changed(); }
};

// Answers the panels with what the test queued; nothing (a cancel) once the queue is empty.
class FakeFolderChooser : public FolderChooser {
 public:
  QList<std::optional<QString>> answers;
  QStringList messages, startedIn;
  QStringList proposed;
  std::optional<QString> chooseFolder(const QString& message, const QString& startIn, bool) override {
    messages << message;
    startedIn << startIn;
    // Both panels take from this one queue, so answers must be queued in the order of the calls.
    return answers.isEmpty() ? std::nullopt : answers.takeFirst();
  }
  std::optional<QString> saveFile(const QString& proposedName) override {
    proposed << proposedName;
    return answers.isEmpty() ? std::nullopt : answers.takeFirst();
  }
};
