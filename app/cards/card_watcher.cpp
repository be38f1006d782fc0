/*
 * Connects the two volume signals to the caller's actions through one wrapper that drops empty
 * paths.
 */
#include "app/cards/card_watcher.h"

#include "platform/volume_source.h"

#include <utility>

CardWatcher::CardWatcher(VolumeSource& source, Action onMount, Action onUnmount, QObject* parent) : QObject(parent) {
  // A notice without a volume path is ignored.
  auto forward = [](Action action) {
    return [action = std::move(action)](const QString& path) {
      if (!path.isEmpty()) action(path);
    };
  };
  // With `this` as context, Qt drops both connections when the watcher is destroyed.
  tokens_ << connect(&source, &VolumeSource::mounted, this, forward(std::move(onMount)));
  tokens_ << connect(&source, &VolumeSource::unmounted, this, forward(std::move(onUnmount)));
}
