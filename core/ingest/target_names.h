#pragma once

#include "core/ingest/keyed_index.h"
#include "platform/fs_name.h"

#include <QHash>
#include <QList>
#include <QString>

// The targets already given in one plan. Names are compared as exFAT and FAT compare them, letter case ignored, so
// that two files never meet on one name on any destination.
class TargetNames {
 public:
  bool contains(const QString& target) const { return containsKey(key(target)); }
  void insert(const QString& target) { insertAs(key(target), target); }
  // The same with the key already made, for a caller that asks about a name and then gives it.
  bool containsKey(const QString& targetKey) const;
  void insertKey(const QString& targetKey) { insertAs(targetKey, targetKey); }
  // The target itself when it is free, else the first free "<stem>-<n>.<ext>" of its folder, n from 2; the answer
  // is given from then on.
  QString take(const QString& target);

  static QString key(const QString& target) { return FsName::toCaseFolded(target); }

  // "<stem>-<n>", the stem cut (never inside a character) so that the name with `dotExt` (".ext" or nothing) still
  // fits a disk: a card's names may already use all of a disk's bytes.
  static QString numberedStem(QStringView stem, QStringView dotExt, int n);
  // "<folder>/<stem>-<n>.<ext>", its name cut as numberedStem's.
  static QString numbered(const QString& folder, const QString& stem, const QString& ext, int n);

 private:
  void insertAs(const QString& targetKey, const QString& target);

  // The targets as given, each sharing its text with the caller's, found by their keys' hashes: a plan's targets
  // are kept once, not once more as keys.
  QList<QString> given_;
  KeyedIndex byKey_;
  QHash<QString, int> nextNumber_;  // per taken target, where the search for a free number goes on
};
