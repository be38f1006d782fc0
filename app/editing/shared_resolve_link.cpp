/*
 * Keeps one symbolic link per project in a folder of this user's, and rewrites a Resolve request
 * so that its paths go through that link. adapt() fills in the server, has point() make or check
 * the link, then maps the paths; point() has ownRoot() check the folder before it touches anything
 * inside. Nothing is remembered between calls: the disk is looked at each time. Failures travel as
 * exceptions up to adapt(), which turns a VantelError into a message beside the request.
 */
#include "app/editing/shared_resolve_link.h"

#include "common/vantel_error.h"
#include "core/database/shared_path.h"
#include "core/ingest/project_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString shown(const QString& path) { return QStringLiteral("« %1 »").arg(QDir::toNativeSeparators(path)); }

// Reads errno, so call it right after the system call that failed: another call in between could
// change the reason shown.
[[noreturn]] void failed(const QString& what, const QString& path) {
  throw VantelError(what + QLatin1Char(' ') + shown(path) + QStringLiteral(" : ") +
                    QString::fromLocal8Bit(std::strerror(errno)));
}

// The folder of the links: ours alone, so that no other user can put a link of their own in its place.
void ownRoot(const QString& root) {
  const QByteArray path = QFile::encodeName(root);
  struct stat st {};
  // lstat() does not follow links, so a link standing in for the folder is seen as a link and
  // refused below.
  if (::lstat(path.constData(), &st) != 0) {
    if (errno != ENOENT) failed(QStringLiteral("Lecture du dossier"), root);
    const QString parent = QFileInfo(root).absolutePath();
    if (!QDir().mkpath(parent)) throw VantelError(QStringLiteral("Impossible de créer le dossier ") + shown(parent));
    // EEXIST is accepted because another process may have just made the folder; the second lstat()
    // makes the checks below apply to whatever is there now.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) failed(QStringLiteral("Création du dossier"), root);
    if (::lstat(path.constData(), &st) != 0) failed(QStringLiteral("Lecture du dossier"), root);
  }
  if (!S_ISDIR(st.st_mode))
    throw VantelError(shown(root) +
                      QStringLiteral(" n'est pas un dossier : les raccourcis partagés n'y sont pas faits"));
  if (st.st_uid != ::getuid())
    throw VantelError(
        shown(root) +
        QStringLiteral(" appartient à un autre utilisateur : les raccourcis partagés n'y sont pas faits"));
  // Only write access for others triggers the change: 0777 becomes 0700, while 0755 stays as it
  // is.
  if ((st.st_mode & S_IWOTH) && ::chmod(path.constData(), 0700) != 0)
    failed(QStringLiteral("Protection du dossier"), root);
}

}  // namespace

namespace SharedResolveLink {

std::optional<QString> serverHost(ResolveServerPlace place, std::optional<bool> reachable, const QString& host) {
  if (place == ResolveServerPlace::aucun) return std::nullopt;
  if (reachable != true) return std::nullopt;  // not probed yet counts as not answering
  if (host.isEmpty()) return std::nullopt;
  return host;
}

QString point(const QString& project, const QString& real, const QString& root) {
  const std::optional<QString> name = ProjectName::pathComponent(project);
  // Refused before the folder is made or any path is built from the name.
  if (!name) throw VantelError(QStringLiteral("Le nom de projet « %1 » ne peut pas nommer un raccourci").arg(project));
  ownRoot(root);
  QString at = root + QLatin1Char('/') + *name;
  const QByteArray atPath = QFile::encodeName(at);
  const QByteArray target = QFile::encodeName(real);
  struct stat st {};
  // Finds the link itself, even when the folder it points at is gone.
  if (::lstat(atPath.constData(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) throw SharedPath::Occupied(at);
    QByteArray buffer(4096, '\0');
    const ssize_t n = ::readlink(atPath.constData(), buffer.data(), size_t(buffer.size()));
    if (n < 0) failed(QStringLiteral("Lecture du raccourci"), at);
    // readlink() adds no final zero, hence the cut at n. The bytes are compared as written: a link
    // to "/a/b/" does not match "/a/b" and is replaced.
    if (buffer.left(n) == target) return at;
  } else if (errno != ENOENT) {
    failed(QStringLiteral("Lecture du raccourci"), at);
  }
  // Made aside, then renamed over the old one: Resolve never finds the name missing or half made.
  const QString temporary =
      root + QStringLiteral("/.") + *name + QStringLiteral(".") + QUuid::createUuid().toString(QUuid::Id128);
  // In the same folder as the link, since rename() cannot cross file systems; the random part
  // keeps two calls at once from taking the same name.
  const QByteArray temporaryPath = QFile::encodeName(temporary);
  if (::symlink(target.constData(), temporaryPath.constData()) != 0)
    failed(QStringLiteral("Création du raccourci"), at);
  if (::rename(temporaryPath.constData(), atPath.constData()) != 0) {
    // unlink() may change errno, and the message has to give the reason rename() failed.
    const int error = errno;
    ::unlink(temporaryPath.constData());
    errno = error;
    failed(QStringLiteral("Remplacement du raccourci"), at);
  }
  return at;
}

Adapted adapt(const ResolvePrepRequest& request, const QString& project, const QString& real,
              const std::optional<QString>& host, const QString& library, const QString& root) {
  Adapted out{request, std::nullopt};
  // Set before the link is tried, so the request still goes to the server if the link fails.
  if (host) {
    out.request.serverHost = host;
    out.request.serverLibrary = library;
  }
  try {
    const QString link = point(project, real, root);
    // Assigned only once both calls have succeeded; after a throw the request keeps this
    // computer's own paths.
    out.request = SharedPath::map(out.request, real, link);
  } catch (const VantelError& e) {
    out.error = e.description();
  }
  return out;
}

}  // namespace SharedResolveLink
