#include "core/ingest/target_names.h"

#include "core/ingest/relative_path.h"

bool TargetNames::containsKey(const QString& targetKey) const {
  return byKey_.find(targetKey, [this](qint32 item) { return key(given_[item]); }) >= 0;
}

void TargetNames::insertAs(const QString& targetKey, const QString& target) {
  if (containsKey(targetKey)) return;
  byKey_.insert(targetKey, qint32(given_.size()));
  given_.append(target);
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
  const QString dotExt = ext.isEmpty() ? QString() : QLatin1Char('.') + ext;
  int& n = nextNumber_[targetKey];
  if (n < 2) n = 2;
  QString answer;
  do {
    answer = RelativePath::join(folder, stem + QLatin1Char('-') + QString::number(n++) + dotExt);
  } while (contains(answer));
  insert(answer);
  return answer;
}
