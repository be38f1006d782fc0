/*
 * Makes preview players and keeps at most one of them as the shared player, known by its id.
 * Asking for another one pauses the old player first, since its other holders may keep it alive.
 * The LUT loader is independent of this and may be called from several threads.
 */
#include "app/player/player_model.h"

#include <QFile>
#include <QStringDecoder>

#include <mutex>

PlayerModel::PlayerModel(MediaSupport& support, std::function<QString()> lutPath, QObject* parent)
    : QObject(parent), support_(support), lutPath_(std::move(lutPath)) {}

std::shared_ptr<PreviewPlayer> PlayerModel::previewItem(const QString& mediaPath) const {
  // The LUT path is asked for anew with each player, so a changed choice reaches only players made
  // later.
  return std::make_shared<PreviewPlayer>(support_, mediaPath, lutPath_ ? lutPath_() : QString());
}

std::shared_ptr<PreviewPlayer> PlayerModel::player(std::optional<qint64> id, const QString& mediaPath) {
  // The id alone decides: the media path is not compared.
  if (id && shared_ && shared_->id == *id) return shared_->player;
  if (shared_) shared_->player->pause();
  auto made = previewItem(mediaPath);
  if (id)
    shared_ = Shared{*id, made};
  else
    shared_.reset();
  emit sharedChanged();
  return made;
}

std::optional<qint64> PlayerModel::sharedID() const {
  return shared_ ? std::optional<qint64>(shared_->id) : std::nullopt;
}

std::optional<QString> PlayerModel::sharedFile() const {
  return shared_ ? std::optional<QString>(shared_->player->mediaPath()) : std::nullopt;
}

void PlayerModel::stopShared() {
  if (!shared_) return;
  shared_->player->pause();
  shared_.reset();
  emit sharedChanged();
}

std::optional<CubeLUT> PlayerModel::loadLUT(const QString& path) {
  static std::mutex lock;
  static QString cachedPath;
  static std::optional<CubeLUT> cachedLUT;
  std::lock_guard guard(lock);
  // One path is remembered together with its result, even when that is no LUT, so an unreadable
  // file is not opened again until another path has been asked for.
  if (path == cachedPath) return cachedLUT;
  std::optional<CubeLUT> lut;
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(file.readAll());
    if (!utf8.hasError()) lut = CubeLUT::parse(text);
  }
  cachedPath = path;
  cachedLUT = lut;
  return lut;
}
