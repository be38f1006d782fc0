#pragma once

#include <QHash>
#include <QString>

#include <vector>

// Items (small non-negative numbers, each put in once) found by a text key, keeping only the key's hash: the key of
// an item met under the same hash is made again from the item, to tell two keys of one hash apart. For a card of
// tens of thousands of files, where each kept key would be a text of its own.
class KeyedIndex {
 public:
  void reserve(qsizetype items) {
    heads_.reserve(items);
    next_.reserve(size_t(items));
  }

  // The item put in under that key, or -1. keyOf(item) gives back the key an item was put in under.
  template <typename KeyOf>
  qint32 find(const QString& key, const KeyOf& keyOf) const {
    const auto it = heads_.constFind(qHash(key));
    for (qint32 item = it == heads_.cend() ? -1 : *it; item >= 0; item = next_[size_t(item)])
      if (keyOf(item) == key) return item;
    return -1;
  }

  void insert(const QString& key, qint32 item) {
    if (next_.size() <= size_t(item)) next_.resize(size_t(item) + 1, -1);
    const size_t hash = qHash(key);
    const auto it = heads_.find(hash);
    if (it == heads_.end()) {
      next_[size_t(item)] = -1;
      heads_.insert(hash, item);
    } else {
      next_[size_t(item)] = *it;
      *it = item;
    }
  }

 private:
  QHash<size_t, qint32> heads_;  // hash -> the last item put in under it
  std::vector<qint32> next_;     // by item: the item put in before it under the same hash, or -1
};
