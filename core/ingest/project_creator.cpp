#include "core/ingest/project_creator.h"

#include "core/ingest/no_room.h"
#include "core/ingest/project_template.h"
#include "platform/fs_name.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ProjectCreator {

namespace {

// `path`: what could not be made, in a folder that exists.
QString reason(int error, const QString& path) {
  switch (error) {
    case EACCES:
    case EPERM: return QStringLiteral("accès refusé");
    case ENOSPC: return NoRoom::forNewFiles(QFileInfo(path).path()).value_or(QStringLiteral("le disque est plein"));
    case EDQUOT: return QStringLiteral("le disque est plein");
    case EROFS: return QStringLiteral("le disque est en lecture seule");
    case EEXIST:
    case ENOTDIR: return QStringLiteral("un fichier occupe déjà cette place");
    case ENOENT: return QStringLiteral("dossier introuvable");
    case ENAMETOOLONG: return QStringLiteral("nom trop long");
    default: return QString::fromLocal8Bit(std::strerror(error));
  }
}

[[noreturn]] void failFolder(const QString& path, int error) {
  throw Error(QStringLiteral("Impossible de créer le dossier ") + path + QStringLiteral(" : ") + reason(error, path) +
                  QStringLiteral("."),
              error);
}

[[noreturn]] void failCopy(const QString& from, const QString& to, int error) {
  throw Error(QStringLiteral("Impossible de copier ") + from + QStringLiteral(" vers ") + to + QStringLiteral(" : ") +
                  reason(error, to) + QStringLiteral("."),
              error);
}

// mkdir -p that keeps the reason of the first failure; an existing folder is fine.
void makeFolders(const QString& path) {
  const QStringList parts = QDir::cleanPath(path).split(QLatin1Char('/'));
  QString current;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    current += (i == 0 ? QString() : QStringLiteral("/")) + parts[i];
    if (current.isEmpty()) continue;  // the root of an absolute path
    const QByteArray native = FsName::encode(current);
    if (::mkdir(native.constData(), 0777) == 0) continue;
    const int error = errno;
    struct stat st {};
    if (error == EEXIST && ::stat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    failFolder(current, error == EEXIST ? ENOTDIR : error);
  }
}

// Copies one file, never over anything that exists, keeping its mode and dates.
void copyFile(const QString& from, const QString& to, const struct stat& source) {
  const QByteArray src = FsName::encode(from);
  const QByteArray dst = FsName::encode(to);
  if (S_ISLNK(source.st_mode)) {
    QByteArray target(4096, '\0');
    const ssize_t n = ::readlink(src.constData(), target.data(), target.size());
    if (n < 0) failCopy(from, to, errno);
    target.truncate(n);
    if (::symlink(target.constData(), dst.constData()) != 0) failCopy(from, to, errno);
    return;
  }
  // Never blocked by a pipe put in its place since it was looked at.
  const int in = ::open(src.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (in < 0) failCopy(from, to, errno);
  struct stat opened {};
  if (::fstat(in, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(in);
    return;
  }
  ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK);
  const int out = ::open(dst.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, source.st_mode & 07777);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    failCopy(from, to, error);
  }
  char buffer[1 << 16];
  int error = 0;
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    for (ssize_t done = 0; done < n && !error;) {
      const ssize_t w = ::write(out, buffer + done, size_t(n - done));
      if (w < 0 && errno != EINTR) error = errno;
      if (w > 0) done += w;
    }
    if (error) break;
  }
  if (!error) {
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    ::futimens(out, times);
  }
  if (::close(out) != 0 && !error) error = errno;
  ::close(in);
  if (error) {
    ::unlink(dst.constData());  // never leave a half-copied file behind
    failCopy(from, to, error);
  }
}

}  // namespace

const QStringList& standardFolders() { return ProjectTemplate::standard().folders; }

QString create(const ProjectName& name, const QString& parent, const std::optional<QString>& templateFolder,
               bool copyTemplateFiles, const QString& base, const ProjectTemplate& tree) {
  QString project = parent + QLatin1Char('/') + name.folderName();
  QString root = project;
  for (const QString& part : base.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (part == QLatin1String(".") || part == QLatin1String(".."))
      throw Error(QStringLiteral("Le sous-dossier ") + base + QStringLiteral(" ne peut pas sortir du projet."));
    root += QLatin1Char('/') + part;
  }

  makeFolders(root);
  for (const QString& folder : tree.folders) {
    // An entry set by hand in the settings may still try to leave the project: it is left out.
    if (folder.split(QLatin1Char('/')).contains(QStringLiteral(".."))) continue;
    makeFolders(root + QLatin1Char('/') + folder);
  }

  if (!templateFolder) return project;  // a template folder that is gone is walked as an empty one
  const QString from = QDir::cleanPath(*templateFolder) + QLatin1Char('/');
  // A template folder that holds the project (a disk's root chosen as the template) must not copy the project into
  // itself or into one of its sub-projects: it would nest again at each level, until the path is too long.
  const QString made = QFileInfo(project).canonicalFilePath() + QLatin1Char('/');
  const bool holdsProject = made.startsWith(QFileInfo(*templateFolder).canonicalFilePath() + QLatin1Char('/'));
  const auto inMade = [&](const QString& item) {
    return holdsProject && (QFileInfo(item).canonicalFilePath() + QLatin1Char('/')).startsWith(made);
  };
  QDirIterator it(*templateFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString item = QDir::cleanPath(it.next());
    if (QFileInfo(item).fileName() == QLatin1String(".DS_Store")) continue;
    // Nor is the twin just made on the other disk, where the template is that disk.
    const QString relative = item.mid(from.size());
    if (relative == name.folderName() || relative.startsWith(name.folderName() + QLatin1Char('/'))) continue;
    if (inMade(item)) continue;
    const QString target = root + QLatin1Char('/') + relative;
    struct stat st {};
    if (::lstat(FsName::encode(item).constData(), &st) != 0) {
      const int error = errno;
      if (error == ENOENT) continue;  // gone during the walk
      failCopy(item, target, error);
    }
    if (S_ISDIR(st.st_mode)) {
      makeFolders(target);
      continue;
    }
    if (!copyTemplateFiles) continue;
    // Only files and links are copied: a pipe would hold the creation for ever, and a socket or a device is no
    // document.
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) continue;
    struct stat existing {};
    if (::lstat(FsName::encode(target).constData(), &existing) == 0) continue;
    makeFolders(QFileInfo(target).path());
    copyFile(item, target, st);
  }
  return project;
}

}  // namespace ProjectCreator
