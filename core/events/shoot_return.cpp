/*
 * Finds the project folders of a shooting disk, and turns a finished comparison into a yes or no
 * with a French sentence. projects() reads the disk through foldersIn() and lets its ListingError
 * pass to the caller; verdict() works only on the values it is handed. The two share no state.
 */
#include "core/events/shoot_return.h"
#include "common/sentence.h"

#include "core/events/finder_order.h"
#include "core/events/listing_error.h"
#include "platform/file_io.h"
#include "platform/fs_name.h"

#include <QDir>

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <sys/stat.h>

namespace ShootReturn {

namespace {

struct Folder {
  QString name;
  QString path;
};

// The folders directly inside, hidden ones left out, links not followed.
QList<Folder> foldersIn(const QString& path) {
  DIR* dir = ::opendir(FileIO::nativePath(path).constData());
  if (!dir) throw ListingError(path, errno);
  QList<Folder> out;
  int error = 0;
  for (;;) {
    // readdir() returns null both at the end and on failure, and only errno tells them apart. It
    // is cleared on each turn because the lstat() below may have left ENOENT in it.
    errno = 0;
    const dirent* e = ::readdir(dir);
    if (!e) {
      error = errno;
      break;
    }
    const QString name = FsName::decode(e->d_name);
    if (name.startsWith(QLatin1Char('.'))) continue;
    const QString child = path + QLatin1Char('/') + name;
    struct stat st;
    if (::lstat(FileIO::nativePath(child).constData(), &st) != 0) {
      if (errno == ENOENT) continue;  // removed since the folder was read
      error = errno;
      break;
    }
    if (S_ISDIR(st.st_mode)) out.append(Folder{name, child});
  }
  ::closedir(dir);
  // Thrown after closedir() so that the handle is released; the code was kept in `error` because
  // closedir() may change errno.
  if (error != 0) throw ListingError(path, error);
  return out;
}

bool isProject(const QString& name) {
  return name.startsWith(QLatin1String("P-")) || name.startsWith(QLatin1String("P_"));
}

}  // namespace

QStringList projects(const QString& on) {
  const QString root = QDir::cleanPath(on);
  QList<Folder> found;
  const QList<Folder> top = foldersIn(root);
  for (const Folder& f : top)
    if (isProject(f.name)) found.append(f);
  for (const Folder& f : top) {
    // A project is not searched for others: with "P-A/P-B" only "P-A" is listed.
    if (isProject(f.name)) continue;
    for (const Folder& inner : foldersIn(f.path))
      if (isProject(inner.name)) found.append(inner);
  }
  // Stable, so folders whose names compare equal stay in the order found: the root's before the
  // inner ones.
  std::stable_sort(found.begin(), found.end(),
                   [](const Folder& a, const Folder& b) { return FinderOrder::less(a.name, b.name); });
  QStringList out;
  for (const Folder& f : found) out.append(f.path);
  return out;
}

Verdict verdict(const EventClosing::Check& home, bool backupComplete, const QStringList& unlikeTheirCard) {
  if (!unlikeTheirCard.isEmpty()) {
    const qsizetype n = unlikeTheirCard.size();
    const QString list = Sentence::firstFew(unlikeTheirCard);
    return {false, 1,
            QStringLiteral("Ne vide pas le SSD de tournage : ") + QString::number(n) +
                (n >= 2 ? QStringLiteral(" fichiers ne sont plus identiques à leur carte (")
                        : QStringLiteral(" fichier n'est plus identique à sa carte (")) +
                list + QStringLiteral(").")};
  }
  // 2 missing and 1 different make "3 fichiers pas encore identiques".
  const qsizetype n = home.missing.size() + home.different.size();
  if (n > 0) {
    const QString s = n >= 2 ? QStringLiteral("s") : QString();
    return {false, 1,
            QStringLiteral("Ne vide pas le SSD de tournage : ") + QString::number(n) + QStringLiteral(" fichier") + s +
                QStringLiteral(" pas encore identique") + s + QStringLiteral(" à la maison.")};
  }
  // A comparison that read nothing also has both lists empty, and would otherwise pass for a
  // success.
  if (home.checked == 0)
    return {false, 1, QStringLiteral("Ne vide pas le SSD de tournage : aucun fichier n'a été vérifié à la maison.")};
  // An incomplete backup lowers the count but does not forbid emptying.
  const qint64 copies = backupComplete ? 3 : 2;
  return {true, copies,
          QStringLiteral("Le SSD de tournage peut être vidé · ") + QString::number(copies) +
              QStringLiteral(" copies vérifiées (") + QString::number(home.checked) + QStringLiteral(" fichiers).")};
}

}  // namespace ShootReturn
