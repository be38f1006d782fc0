/*
 * Implements ClipDetailHost on plain fields: the getters return what the test has set, and the
 * actions append to lists instead of touching a disk or a player. Views learn of changes through
 * the host's signals. Setting a field emits nothing, so after changing one directly a test has to
 * emit the signal itself; mountDisk and unmountAll do it on their own.
 */
#pragma once

// A host for the clip views with every live value set by the test and every action recorded.

#include "app/library/clip_detail_host.h"
#include "core/media/thumbnail_generator.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>

class FakeClipHost : public ClipDetailHost {
 public:
  std::shared_ptr<AppDatabase> database;
  AppSettings appSettings;
  QList<VolumeIdentity> mountedVolumes;
  QSet<QString> work;
  QMap<QString, QString> held;
  QSet<QString> hidden;
  QSet<QString> sleeping;
  QSet<QString> scans;
  std::shared_ptr<const ThumbnailGenerator> generator;
  std::optional<QString> raw;
  std::optional<qint64> detailShown;
  bool lightbox = false;

  QStringList revealed, opened, scanned, blocked, rawOpened;
  // Holds the continuation for the test to call; until then the waking disk stays pending.
  struct Wake {
    QString uuid, reason;
    std::function<void()> then;
  };
  QList<Wake> wakes;

  // A disk mounted at that root; the lists' watchers are told.
  void mountDisk(const QString& uuid, const QString& root) {
    mountedVolumes << VolumeIdentity{uuid, uuid, true, root};
    // Emitted once the list is updated, so a slot that calls volumes() already sees the new disk.
    // The signal for volumes goes before the general one, here and in unmountAll.
    emit volumesChanged();
    emit changed();
  }
  void unmountAll() {
    mountedVolumes.clear();
    emit volumesChanged();
    emit changed();
  }

  std::shared_ptr<AppDatabase> db() const override { return database; }
  // A reference to the field, so a caller that keeps it sees later edits, including the rule added
  // by blockKeyword.
  const AppSettings& settings() const override { return appSettings; }
  QList<VolumeIdentity> volumes() const override { return mountedVolumes; }
  QSet<QString> workDisks() const override { return work; }
  QMap<QString, QString> holders() const override { return held; }
  QSet<QString> hiddenTeamVolumes() const override { return hidden; }
  // A mounted disk is never asleep, even while its uuid remains in sleeping; unmounting it makes
  // it sleep again.
  bool isSleeping(const QString& uuid) const override { return sleeping.contains(uuid) && !mounted().contains(uuid); }
  // Sleep comes before the holder. With a uuid in both sets the label is "en veille"; in held
  // alone it is "chez" and the holder's name.
  QString offLabel(const QString& uuid) const override {
    if (isSleeping(uuid)) return QStringLiteral("en veille");
    if (held.contains(uuid)) return QStringLiteral("chez ") + held.value(uuid);
    return QStringLiteral("débranché");
  }
  bool scanning(const QString& uuid) const override { return scans.contains(uuid); }
  std::shared_ptr<const ThumbnailGenerator> thumbnails() const override { return generator; }
  std::optional<QString> rawPlayer() const override { return raw; }
  std::optional<qint64> detailShownFileID() const override { return detailShown; }
  void setDetailShownFileID(std::optional<qint64> id) override { detailShown = id; }
  bool lightboxActive() const override { return lightbox; }
  // Writes the same field the getter reads, so a view's change is visible both to the test and to
  // other views.
  void setLightboxActive(bool active) override { lightbox = active; }

  // Null for any file, so views run without a preview player.
  std::shared_ptr<PreviewPlayer> player(std::optional<qint64>, const QString&) override { return nullptr; }
  void startScan(const VolumeIdentity& disk) override { scanned << disk.uuid; }
  void wake(const QString& uuid, const QString& reason, std::function<void()> then) override {
    wakes << Wake{uuid, reason, std::move(then)};
  }
  void blockKeyword(const QString& word) override {
    blocked << word;
    // Besides being recorded, the word really enters the rules, so settings() reflects the block
    // at once. No signal goes out for it.
    appSettings.keywordRules.block(word);
  }
  void reveal(const QString& path) override { revealed << path; }
  void open(const QString& path) override { opened << path; }
  void openWithRawPlayer(const QString& path) override { rawOpened << path; }
};
