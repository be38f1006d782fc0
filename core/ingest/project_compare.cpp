#include "core/ingest/project_compare.h"

#include "core/ingest/media_kind.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace {

void walk(const QString& folder, const QString& base, QHash<QString, qint64>& out) {
  const QFileInfoList entries =
      QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QFileInfo& e : entries) {
    const QString name = e.fileName();
    // Hidden files came from the cards like any other; only the systems' clutter and unfinished copies are left out.
    if (MediaKinds::isIgnored(name) || e.suffix() == QLatin1String("part")) continue;
    if (e.isSymLink()) continue;
    if (e.isDir()) {
      walk(e.filePath(), base, out);
      continue;
    }
    if (!e.isFile()) continue;
    const QString path = QDir::cleanPath(e.filePath());
    out.insert(path.mid(base.size()), e.size());
  }
}

QHash<QString, qint64> listing(const QString& root, const QStringList& folders) {
  const QString base = QDir::cleanPath(root) + QLatin1Char('/');
  QHash<QString, qint64> out;
  for (const QString& folder : folders) walk(QDir::cleanPath(base + folder), base, out);
  return out;
}

}  // namespace

namespace ProjectCompare {

QStringList missing(const QString& from, const QString& in, const QStringList& folders) {
  const QHash<QString, qint64> a = listing(from, folders), b = listing(in, folders);
  QStringList out;
  for (auto it = a.cbegin(); it != a.cend(); ++it)
    if (!b.contains(it.key()) || b.value(it.key()) != it.value()) out << it.key();
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace ProjectCompare
