#pragma once

#include "platform/fs_name.h"

#include <QHash>
#include <QSet>
#include <QString>

// The targets already given in one plan. Names are compared as exFAT and FAT compare them, letter case ignored, so
// that two files never meet on one name on any destination.
class TargetNames {
 public:
  bool contains(const QString& target) const { return given_.contains(key(target)); }
  void insert(const QString& target) { given_.insert(key(target)); }
  // The same with the key already made, for a caller that asks about a name and then gives it.
  bool containsKey(const QString& targetKey) const { return given_.contains(targetKey); }
  void insertKey(const QString& targetKey) { given_.insert(targetKey); }
  // The target itself when it is free, else the first free "<stem>-<n>.<ext>" of its folder, n from 2; the answer
  // is given from then on.
  QString take(const QString& target);

  static QString key(const QString& target) { return FsName::toCaseFolded(target); }

 private:
  QSet<QString> given_;
  QHash<QString, int> nextNumber_;  // per taken target, where the search for a free number goes on
};
