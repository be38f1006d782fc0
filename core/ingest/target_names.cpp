/*
 * Hands out names unique within a plan. The targets sit in a list, and the index holds only their
 * positions, so a lookup makes the key of a stored target again to compare it.
 */
#include "core/ingest/target_names.h"

#include "core/ingest/relative_path.h"

bool TargetNames::containsKey(const QString& targetKey) const {
  return byKey_.find(targetKey, [this](qint32 item) { return key(given_[item]); }) >= 0;
}

void TargetNames::insertAs(const QString& targetKey, const QString& target) {
  if (containsKey(targetKey)) return;
  // The position is the list's size before the append, so the index entry is made first.
  byKey_.insert(targetKey, qint32(given_.size()));
  given_.append(target);
}

QString TargetNames::numberedStem(QStringView stem, QStringView dotExt, int n) {
  const QString number = QLatin1Char('-') + QString::number(n);
  // The number and extension are measured first and the stem gets the bytes left, so a cut never
  // removes the number that makes the name unique.
  const qsizetype room = FsName::maxNameBytes - FsName::encode(number + dotExt.toString()).size();
  return FsName::cutToBytes(stem.toString(), qMax<qsizetype>(room, 0)) + number;
}

QString TargetNames::numbered(const QString& folder, const QString& stem, const QString& ext, int n) {
  const QString dotExt = ext.isEmpty() ? QString() : QLatin1Char('.') + ext;
  return RelativePath::join(folder, numberedStem(stem, dotExt, n) + dotExt);
}

QString TargetNames::take(const QString& target) {
  const QString targetKey = key(target);
  if (!containsKey(targetKey)) {
    byKey_.insert(targetKey, qint32(given_.size()));
    given_.append(target);
    return target;
  }
  const QString folder = RelativePath::directory(target);
  const QString name = RelativePath::lastComponent(target);
  const QString stem = RelativePath::stem(name);
  const QString ext = RelativePath::extension(name);
  // The search resumes where the last one for this target stopped, so many duplicates do not retry
  // -2, -3 and so on. A new entry is 0 and is raised to 2.
  int& n = nextNumber_[targetKey];
  if (n < 2) n = 2;
  QString answer;
  // A numbered name may already have been given as a target of its own, so each candidate is
  // checked.
  do {
    answer = numbered(folder, stem, ext, n++);
  } while (contains(answer));
  insert(answer);
  return answer;
}
