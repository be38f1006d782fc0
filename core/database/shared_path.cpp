/*
 * Gives a project folder a stable path through a symbolic link in a shared folder, and rewrites a
 * request's paths to go through it. `point` makes or renews the link and returns its path; `map`
 * then replaces the real folder with that path.
 */
#include "core/database/shared_path.h"

#include "platform/app_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString shown(const QString& path) { return QStringLiteral("« %1 »").arg(QDir::toNativeSeparators(path)); }

// Reads errno, so it must be called right after the system call that failed.
[[noreturn]] void failed(const QString& what, const QString& path) {
  throw VantelError(what + QLatin1Char(' ') + shown(path) + QStringLiteral(" : ") +
                    QString::fromLocal8Bit(std::strerror(errno)));
}

struct Rewrite {
  QString real;
  QString realPrefix;
  QString linkPrefix;

  // The prefix ends with a slash, so whole folder names are compared: with "/a/Film" linked as
  // "/s/Film", "/a/Film/x.mov" becomes "/s/Film/x.mov" and "/a/Film2/x.mov" stays.
  QString operator()(const QString& path) const {
    return path.startsWith(realPrefix) ? linkPrefix + path.mid(realPrefix.size()) : path;
  }
  // When two keys become the same path, the first in the map's order keeps its value.
  template <class Value>
  QMap<QString, Value> keys(const QMap<QString, Value>& map) const {
    QMap<QString, Value> out;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
      if (!out.contains((*this)(it.key()))) out.insert((*this)(it.key()), it.value());
    return out;
  }
};

}  // namespace

SharedPath::Occupied::Occupied(QString path)
    : VantelError(shown(path) + QStringLiteral(" existe déjà et n'est pas un raccourci : il a été laissé tel quel")),
      path_(std::move(path)) {}

QString SharedPath::root() { return AppPaths::sharedFolder() + QStringLiteral("/Vantel"); }

QString SharedPath::link(const QString& project, const QString& in) { return in + QLatin1Char('/') + project; }

QString SharedPath::point(const QString& project, const QString& real, const QString& in) {
  // The name comes from the user: it must stay one entry of the root folder.
  if (project.isEmpty() || project.contains(QLatin1Char('/')) || project.contains(QChar(0)) ||
      project == QLatin1String(".") || project == QLatin1String(".."))
    throw VantelError(QStringLiteral("Le nom de projet « %1 » ne peut pas nommer un raccourci").arg(project));
  if (!QDir().mkpath(in) || !QFileInfo(in).isDir())
    throw VantelError(QStringLiteral("Impossible de créer le dossier ") + shown(in));
  // The root lies in a folder every user writes: one made by another user (or a link put there) could send the
  // shared project elsewhere.
  struct stat root {};
  const QByteArray inPath = QFile::encodeName(in);
  // lstat does not follow a link, so a link standing in place of the root fails the directory test
  // even if it leads to a folder of this user.
  if (::lstat(inPath.constData(), &root) != 0 || !S_ISDIR(root.st_mode) || root.st_uid != ::geteuid())
    throw VantelError(shown(in) + QStringLiteral(" n'est pas un dossier à toi : raccourci non créé"));
  // A root of mode 0775 is brought to 0755; one of 0700 is left alone, as nobody else can write
  // there.
  if ((root.st_mode & (S_IWGRP | S_IWOTH)) != 0 && ::chmod(inPath.constData(), 0755) != 0)
    failed(QStringLiteral("Fermeture du dossier"), in);
  QString at = link(project, in);
  const QByteArray atPath = QFile::encodeName(at);
  struct stat st {};
  if (::lstat(atPath.constData(), &st) == 0) {
    // A real file or folder under the project's name is never removed; the exception carries its
    // path to the caller.
    if (!S_ISLNK(st.st_mode)) throw Occupied(at);
    QByteArray buffer(4096, '\0');
    const ssize_t n = ::readlink(atPath.constData(), buffer.data(), size_t(buffer.size()));
    if (n < 0) failed(QStringLiteral("Lecture du raccourci"), at);
    // readlink writes no ending zero, so only the `n` bytes it reports are compared. A link that
    // already has this target is returned untouched.
    if (QFile::decodeName(buffer.left(n)) == real) return at;
    if (::unlink(atPath.constData()) != 0) failed(QStringLiteral("Suppression du raccourci"), at);
  }
  // symlink does not replace an existing entry, hence the removal of the old link first.
  if (::symlink(QFile::encodeName(real).constData(), atPath.constData()) != 0)
    failed(QStringLiteral("Création du raccourci"), at);
  return at;
}

ResolvePrepRequest SharedPath::map(const ResolvePrepRequest& request, const QString& real, const QString& link) {
  Rewrite rewrite;
  rewrite.real = QDir::cleanPath(real);
  rewrite.realPrefix = rewrite.real + QLatin1Char('/');
  rewrite.linkPrefix = link + QLatin1Char('/');
  // The folder itself has no slash after its name and would miss the prefix, so it is compared
  // whole.
  const auto folder = [&](const std::optional<QString>& path) -> std::optional<QString> {
    if (!path) return std::nullopt;
    return *path == rewrite.real ? link : rewrite(*path);
  };

  ResolvePrepRequest out = request;
  for (QStringList& bin : out.bins)
    for (QString& clip : bin) clip = rewrite(clip);
  out.keywords = rewrite.keys(request.keywords);
  if (request.proxies) {
    // Both sides are paths here, so keys and values are rewritten; for keywords and marks the keys
    // alone are.
    QMap<QString, QString> proxies = rewrite.keys(*request.proxies);
    for (QString& proxy : proxies) proxy = rewrite(proxy);
    out.proxies = proxies;
  }
  if (request.marks) out.marks = rewrite.keys(*request.marks);
  out.projectDir = folder(request.projectDir);
  out.libraryDir = folder(request.libraryDir);
  return out;
}
