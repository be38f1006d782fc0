#pragma once

#include "app/library/clip_detail_host.h"
#include "app/screens/library/library_parts.h"

#include <functional>

// The clip views' host over the model's parts: values from them and the disk services, actions through them and
// the desktop's file manager.
class ModelClipDetailHost : public ClipDetailHost {
  Q_OBJECT

 public:
  explicit ModelClipDetailHost(const LibraryParts& parts, QObject* parent = nullptr);

  std::shared_ptr<AppDatabase> db() const override;
  const AppSettings& settings() const override;
  QList<VolumeIdentity> volumes() const override;
  QSet<QString> workDisks() const override;
  QMap<QString, QString> holders() const override;
  // Who holds each team disk ("Léa (iMac)"), by uuid; set once by the application.
  static void setTeamHolders(std::function<QMap<QString, QString>()> holders);
  QSet<QString> hiddenTeamVolumes() const override;
  bool isSleeping(const QString& uuid) const override;
  QString offLabel(const QString& uuid) const override;
  bool scanning(const QString& uuid) const override;
  std::shared_ptr<const ThumbnailGenerator> thumbnails() const override;
  std::optional<QString> rawPlayer() const override { return rawPlayer_; }
  std::optional<qint64> detailShownFileID() const override;
  void setDetailShownFileID(std::optional<qint64> id) override;
  bool lightboxActive() const override;
  void setLightboxActive(bool active) override;

  std::shared_ptr<PreviewPlayer> player(std::optional<qint64> id, const QString& path) override;
  void startScan(const VolumeIdentity& disk) override;
  void wake(const QString& uuid, const QString& reason, std::function<void()> then) override;
  void blockKeyword(const QString& word) override;
  void reveal(const QString& path) override;
  void open(const QString& path) override;
  void openWithRawPlayer(const QString& path) override;

 private:
  LibraryParts parts_;
  std::optional<QString> rawPlayer_;
  QStringList volumeIDs_;
};
