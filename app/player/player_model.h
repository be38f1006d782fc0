#pragma once

#include "app/player/preview_player.h"
#include "core/media/cube_lut.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The one shared player of library clips: the views that play the same library file one after the other get the
// same player, with its position and play state; asking for another file pauses it and makes a new one. Players
// live as long as a view or the model holds them. Main thread, except loadLUT.
class PlayerModel : public QObject {
  Q_OBJECT

 public:
  // The settings' preview table path, read each time a player is made; `support` outlives the model and its players.
  PlayerModel(MediaSupport& support, std::function<QString()> lutPath, QObject* parent = nullptr);

  // With an id: the shared player when it plays that file, else a new one that becomes the shared player. Without
  // one: a new player that is not remembered, the shared one paused and forgotten.
  std::shared_ptr<PreviewPlayer> player(std::optional<qint64> id, const QString& mediaPath);
  // A new player on the file, with the preview table when one is set.
  std::shared_ptr<PreviewPlayer> previewItem(const QString& mediaPath) const;

  std::optional<qint64> sharedID() const;
  // The file the shared player plays, if any.
  std::optional<QString> sharedFile() const;
  // Pauses and forgets the shared player (its disk is going away).
  void stopShared();

  // The table at that path, through a one-entry cache of the last path asked (a failed read is remembered too).
  // Any thread; reads the file, so never on the main thread when the path is new.
  static std::optional<CubeLUT> loadLUT(const QString& path);

 signals:
  void sharedChanged();

 private:
  struct Shared {
    qint64 id;
    std::shared_ptr<PreviewPlayer> player;
  };
  MediaSupport& support_;
  std::function<QString()> lutPath_;
  std::optional<Shared> shared_;
};
