#pragma once

#include <QList>

#include <mutex>

// A list that workers on any thread append to, read as a copy once they are done.
template <class T>
class LockedList {
 public:
  void append(T item) {
    std::lock_guard lock(mutex);
    items.append(std::move(item));
  }
  QList<T> snapshot() const {
    std::lock_guard lock(mutex);
    QList<T> copy = items;
    copy.detach();  // shares nothing with the list later appends change
    return copy;
  }

 private:
  mutable std::mutex mutex;
  QList<T> items;
};
