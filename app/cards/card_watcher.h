#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <functional>

class VolumeSource;

// Passes every volume mount and unmount of the platform to the model, with the volume's root path, on the main
// thread and in the order the platform tells them. It filters nothing: the model decides what a volume is.
class CardWatcher : public QObject {
  Q_OBJECT
 public:
  using Action = std::function<void(const QString& volumePath)>;

  // `source` tells the mounts and outlives the watcher.
  CardWatcher(VolumeSource& source, Action onMount, Action onUnmount, QObject* parent = nullptr);

 private:
  QList<QMetaObject::Connection> tokens_;  // mount first, then unmount
};
