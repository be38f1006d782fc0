#include "core/updates/staged_install.h"

#include "core/updates/update_announcement.h"
#include "core/updates/update_fail.h"
#include "platform/app_paths.h"
#include "platform/private_file.h"
#include "platform/file_io.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUuid>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

const QString unreadableText = QStringLiteral("Le fichier téléchargé n'a pas pu être ouvert.");
const QString copyFailedText = QStringLiteral("La copie de la nouvelle version a échoué.");

// The archive's links met so far: where each was written, what it says, and every folder a check walked through.
struct Links {
  QHash<QString, QString> targets;  // the link's path in the tree -> its text
  QSet<QString> walked;

  // Where `target`, read from the folder `from`, lands in the tree once every link of the archive along the way
  // is followed; none when it leaves the tree at any step.
  std::optional<QStringList> resolve(const QStringList& from, const QString& target) {
    QStringList real;
    QStringList pending = from;
    pending += target.split(u'/');
    int followed = 0;
    while (!pending.isEmpty()) {
      const QString part = pending.takeFirst();
      if (part.isEmpty() || part == u".") continue;
      if (part == u"..") {
        if (real.isEmpty()) return std::nullopt;
        real.removeLast();
        continue;
      }
      real.append(part);
      const QString here = real.join(u'/');
      const auto link = targets.constFind(here);
      if (link == targets.cend()) {
        if (!pending.isEmpty()) walked.insert(here);
        continue;
      }
      if (++followed > 40) return std::nullopt;  // a loop of links
      if (link->startsWith(u'/')) return std::nullopt;
      real.removeLast();
      pending = link->split(u'/') + pending;
    }
    return real;
  }

  // A link is accepted when it lands inside the tree through the links before it, and no earlier check went
  // through a folder at its place (a link there would move what that check found).
  bool accept(const QString& path, const QString& target) {
    if (target.isEmpty() || target.startsWith(u'/') || walked.contains(path)) return false;
    QStringList from = path.split(u'/');
    from.removeLast();
    if (!resolve(from, target)) return false;
    targets.insert(path, target);
    return true;
  }
};

// The entry's path without a leading "./", or none when the archive may not hold it.
std::optional<QString> safePath(const QString& path) {
  if (path.isEmpty() || path.startsWith(u'/')) return std::nullopt;
  QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
  QStringList kept;
  for (const QString& p : parts) {
    if (p == u"..") return std::nullopt;
    if (p != u".") kept.append(p);
  }
  return kept.join(u'/');
}

QString shellQuoted(const QString& text) {
  QString quoted = text;
  quoted.replace(u'\'', QStringLiteral("'\\''"));
  return u'\'' + quoted + u'\'';
}

struct ArchiveReader {
  archive* a = archive_read_new();
  ~ArchiveReader() { archive_read_free(a); }
};
struct ArchiveWriter {
  archive* a = archive_write_disk_new();
  ~ArchiveWriter() { archive_write_free(a); }
};

void unpackInto(const QString& package, const QString& dest) {
  ArchiveReader in;
  archive_read_support_filter_all(in.a);
  archive_read_support_format_tar(in.a);
  archive_read_support_format_gnutar(in.a);
  if (archive_read_open_filename(in.a, QFile::encodeName(package).constData(), 1 << 16) != ARCHIVE_OK)
    throw UpdateFail(unreadableText);
  ArchiveWriter out;
  // Entries are written by their full path inside `dest`, so the absolute-path guard cannot be asked for; the checks
  // below refuse such paths, and a path through a link of the archive, before anything is written.
  archive_write_disk_set_options(out.a, ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                            ARCHIVE_EXTRACT_NO_OVERWRITE);
  Links links;
  const QByteArray root = QFile::encodeName(dest);
  archive_entry* entry = nullptr;
  bool any = false;
  for (;;) {
    const int r = archive_read_next_header(in.a, &entry);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) throw UpdateFail(unreadableText);
    const char* rawPath = archive_entry_pathname(entry);
    if (!rawPath) throw UpdateFail(unreadableText);
    const std::optional<QString> path = safePath(QFile::decodeName(rawPath));
    if (!path) throw UpdateFail(unreadableText);
    if (archive_entry_hardlink(entry)) throw UpdateFail(unreadableText);
    {
      QString prefix;
      const QStringList parts = path->split(u'/', Qt::SkipEmptyParts);
      for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        prefix += (i ? QStringLiteral("/") : QString()) + parts[i];
        if (links.targets.contains(prefix)) throw UpdateFail(unreadableText);
      }
    }
    const mode_t type = archive_entry_filetype(entry);
    if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) throw UpdateFail(unreadableText);
    if (type == AE_IFLNK) {
      const char* rawTarget = archive_entry_symlink(entry);
      const QString target = rawTarget ? QFile::decodeName(rawTarget) : QString();
      if (path->isEmpty() || !links.accept(*path, target)) throw UpdateFail(unreadableText);
    }
    if (path->isEmpty()) continue;  // the tree's own root
    // No set-user or set-group bits, nothing writable by others, whatever the archive says.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
    archive_entry_set_pathname(entry, (root + '/' + QFile::encodeName(*path)).constData());
    if (archive_write_header(out.a, entry) != ARCHIVE_OK) throw UpdateFail(copyFailedText);
    if (type == AE_IFREG && archive_entry_size(entry) > 0) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      for (;;) {
        const int rb = archive_read_data_block(in.a, &block, &size, &offset);
        if (rb == ARCHIVE_EOF) break;
        if (rb != ARCHIVE_OK) throw UpdateFail(unreadableText);
        if (archive_write_data_block(out.a, block, size, offset) != ARCHIVE_OK) throw UpdateFail(copyFailedText);
      }
    }
    if (archive_write_finish_entry(out.a) != ARCHIVE_OK) throw UpdateFail(copyFailedText);
    any = true;
  }
  if (archive_write_close(out.a) != ARCHIVE_OK) throw UpdateFail(copyFailedText);
  if (!any) throw UpdateFail(unreadableText);
}

// The build number of the tree's version file; -1 when it cannot be read.
qint64 buildOf(const QString& tree, const StagedInstall::Layout& layout) {
  QFile file(tree + u'/' + layout.versionFile);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const QJsonValue build = QJsonDocument::fromJson(file.read(1 << 16)).object().value(QLatin1String("build"));
  return build.isDouble() ? qint64(build.toDouble()) : -1;
}

}  // namespace

namespace StagedInstall {

QString stagingPath(const Layout& layout) {
  return QFileInfo(QDir::cleanPath(layout.tree)).absolutePath() + QStringLiteral("/.Vantel-Studio-nouvelle");
}

QString asidePath(const Layout& layout) {
  return QFileInfo(QDir::cleanPath(layout.tree)).absolutePath() + QStringLiteral("/.Vantel-Studio-ancienne");
}

QString refusedPath(const Layout& layout) {
  return QFileInfo(QDir::cleanPath(layout.tree)).absolutePath() + QStringLiteral("/.Vantel-Studio-refusee");
}

QString keptFolder(const Layout& layout) { return layout.appSupport + QStringLiteral("/Anciennes versions"); }

QString refusedMarkPath(const Layout& layout) { return layout.appSupport + QStringLiteral("/mise-a-jour-refusee"); }

void unpack(const QString& package, const QString& dest) {
  if (QFileInfo::exists(dest)) throw UpdateFail(copyFailedText);
  if (!QDir().mkpath(dest)) throw UpdateFail(copyFailedText);
  try {
    unpackInto(package, dest);
  } catch (...) {
    QDir(dest).removeRecursively();
    throw;
  }
}

QString prepare(const QString& package, const QString& expectedSha256, qint64 build, const Layout& layout) {
  // Nothing of the package is read as an archive before it is the very file the signed announcement names.
  if (UpdateAnnouncement::sha256Hex(package) != expectedSha256.toLower())
    throw UpdateFail(QStringLiteral("L'empreinte du fichier ne correspond pas à l'annonce."));
  const QString parent = QFileInfo(QDir::cleanPath(layout.tree)).absolutePath();
  // A tree without the version file was not installed (a build folder): it is never swapped.
  if (!QFileInfo::exists(layout.tree + u'/' + layout.versionFile) ||
      ::access(QFile::encodeName(parent).constData(), W_OK) != 0 ||
      ::access(QFile::encodeName(layout.tree).constData(), W_OK) != 0)
    throw UpdateFail(QStringLiteral("Le dossier de l'app n'est pas modifiable : installe le paquet à la main."));
  // The old version is kept in the application folder: never in the empty folder of its disk that is not plugged in.
  if (const std::optional<QString> disk = AppPaths::absentDisk(layout.appSupport))
    throw UpdateFail(
        QStringLiteral("Le disque « ") + *disk +
        QStringLiteral(" » où se trouve la mémoire de l'app n'est pas branché : branche-le, puis réessaie."));
  const QString staging = stagingPath(layout);
  QDir(staging).removeRecursively();  // an earlier attempt's
  unpack(package, staging);
  try {
    const QFileInfo program(staging + u'/' + layout.program);
    if (!program.isFile() || !program.isExecutable())
      throw UpdateFail(QStringLiteral("Aucune app dans le fichier téléchargé."));
    const QString notNewer = QStringLiteral("Ce n'est pas une version plus récente de Vantel Studio.");
    QFile versionFile(staging + u'/' + layout.versionFile);
    if (!versionFile.open(QIODevice::ReadOnly)) throw UpdateFail(notNewer);
    const QJsonObject version = QJsonDocument::fromJson(versionFile.read(1 << 16)).object();
    const QJsonValue newBuild = version.value(QLatin1String("build"));
    if (version.value(QLatin1String("id")).toString() != layout.identifier || !newBuild.isDouble() ||
        qint64(newBuild.toDouble()) <= build)
      throw UpdateFail(notNewer);
    if (!QDir().mkpath(keptFolder(layout)))
      throw VantelError(QStringLiteral("le dossier %1 n'a pas pu être créé").arg(keptFolder(layout)));
    if (!PrivateFile::folder(layout.tempDir))
      throw VantelError(QStringLiteral("le dossier %1 n'est pas à toi seul").arg(layout.tempDir));
    QString script = layout.tempDir + QStringLiteral("/vantel-maj-") +
                     QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".sh");
    QString why;
    if (!FileIO::replaceWhole(script, swapScript(layout, build).toUtf8(), &why))
      throw VantelError(QStringLiteral("le script %1 n'a pas pu être écrit (%2)").arg(script, why));
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return script;
  } catch (...) {
    QDir(staging).removeRecursively();
    throw;
  }
}

QString swapScript(const Layout& layout, qint64 build) {
  const QString tree = QDir::cleanPath(layout.tree);
  QString s;
  s += QStringLiteral("#!/bin/sh\n");
  s += QStringLiteral(
      "# Swaps the installed tree for the staged one once the application has quit; a new build that\n"
      "# ends with an error at once is replaced by the old one again. Trees only ever move by a rename\n"
      "# inside their own folder, so that a swap cut short leaves each of them whole (the next start\n"
      "# finishes what was left).\n");
  s += QStringLiteral("while kill -0 \"$1\" 2>/dev/null; do sleep 0.5; done\n");
  s += QStringLiteral("OLD=") + shellQuoted(tree) + u'\n';
  s += QStringLiteral("NEW=") + shellQuoted(stagingPath(layout)) + u'\n';
  s += QStringLiteral("ASIDE=") + shellQuoted(asidePath(layout)) + u'\n';
  s += QStringLiteral("REFUSED=") + shellQuoted(refusedPath(layout)) + u'\n';
  s += QStringLiteral("KEPT=") + shellQuoted(keptFolder(layout)) + u'\n';
  s += QStringLiteral("KEEP=\"$KEPT\"/") +
       shellQuoted(QStringLiteral("Vantel Studio-") + QString::number(build) + u'-') +
       QStringLiteral("\"$(date +%Y%m%d-%H%M%S)\"\n");
  s += QStringLiteral("PROGRAM=") + shellQuoted(layout.program) + u'\n';
  s += QStringLiteral("MARK=") + shellQuoted(refusedMarkPath(layout)) + u'\n';
  s += QStringLiteral("TICKS=") + QString::number(qMax(1, layout.watchSeconds * 2)) + u'\n';
  s += QStringLiteral(
      "start() { \"$1/$PROGRAM\" </dev/null >/dev/null 2>&1 & }\n"
      "refuse() {\n"
      "  : > \"$MARK\"\n"
      "  start \"$OLD\"\n"
      "  rm -f \"$0\"\n"
      "  exit 0\n"
      "}\n"
      "# The two trees trade places in one step (renameat2 with RENAME_EXCHANGE), where the system and\n"
      "# the file system allow it.\n"
      "exchange() {\n"
      "  case \"$(uname -m)\" in x86_64) nr=316 ;; aarch64 | riscv64) nr=276 ;; *) return 1 ;; esac\n"
      "  perl -e 'exit(syscall($ARGV[0] + 0, -100, $ARGV[1], -100, $ARGV[2], 2) == 0 ? 0 : 1)' \\\n"
      "    \"$nr\" \"$1\" \"$2\" 2>/dev/null\n"
      "}\n"
      "renamed() { perl -e 'exit(rename($ARGV[0], $ARGV[1]) ? 0 : 1)' \"$1\" \"$2\" 2>/dev/null; }\n"
      "[ -d \"$NEW\" ] && [ ! -e \"$ASIDE\" ] && [ ! -e \"$REFUSED\" ] || refuse\n"
      "PREV=\n"
      "if exchange \"$NEW\" \"$OLD\"; then\n"
      "  PREV=$NEW\n"
      "  renamed \"$NEW\" \"$ASIDE\" && PREV=$ASIDE\n"
      "elif renamed \"$OLD\" \"$ASIDE\"; then\n"
      "  if renamed \"$NEW\" \"$OLD\"; then PREV=$ASIDE; else renamed \"$ASIDE\" \"$OLD\"; fi\n"
      "fi\n"
      "[ -n \"$PREV\" ] || refuse\n"
      "\"$OLD/$PROGRAM\" </dev/null >/dev/null 2>&1 &\n"
      "child=$!\n"
      "n=0\n"
      "while [ \"$n\" -lt \"$TICKS\" ] && kill -0 \"$child\" 2>/dev/null; do sleep 0.5; n=$((n + 1)); done\n"
      "status=0\n"
      "kill -0 \"$child\" 2>/dev/null || { wait \"$child\"; status=$?; }\n"
      "if [ \"$status\" -ne 0 ]; then\n"
      "  if exchange \"$PREV\" \"$OLD\"; then\n"
      "    rm -rf \"$PREV\"\n"
      "  elif renamed \"$OLD\" \"$REFUSED\"; then\n"
      "    renamed \"$PREV\" \"$OLD\"\n"
      "    rm -rf \"$REFUSED\"\n"
      "  fi\n"
      "  refuse\n"
      "fi\n"
      "# The old tree goes to the kept versions whole: renamed when that folder is on the same disk,\n"
      "# else copied under a temporary name first.\n"
      "mkdir -p \"$KEPT\" &&\n"
      "  { renamed \"$PREV\" \"$KEEP\" ||\n"
      "    { rm -rf \"$KEEP.part\" && cp -a \"$PREV\" \"$KEEP.part\" && renamed \"$KEEP.part\" \"$KEEP\" &&\n"
      "      rm -rf \"$PREV\"; }; }\n"
      "rm -f \"$0\"\n");
  return s;
}

std::optional<QString> cleanLeftovers(const Layout& layout) {
  const QString tree = QDir::cleanPath(layout.tree);
  const qint64 installed = buildOf(tree, layout);
  // The old tree of a swap cut short: aside, or still under the staged name when the swap stopped just after the
  // exchange. A staged tree that is not above the installed build can only be that old tree.
  for (const QString& path : {asidePath(layout), stagingPath(layout)}) {
    if (!QFileInfo::exists(path)) continue;
    const qint64 build = buildOf(path, layout);
    const bool old = path == asidePath(layout) ? true : (build >= 0 && build < installed);
    // Its place in the application folder is on a disk that is not plugged in: the old tree waits for a later start.
    if (old && !AppPaths::mayWriteIn(layout.appSupport)) continue;
    if (old) {
      const QString kept = keptFolder(layout) + QStringLiteral("/Vantel Studio-") + QString::number(build) + u'-' +
                           QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
      // Only a rename keeps it whole; a copy between disks cut short is worth less than none.
      if (QDir().mkpath(keptFolder(layout)) && !QFileInfo::exists(kept) && QDir().rename(path, kept)) continue;
    }
    QDir(path).removeRecursively();
  }
  QDir(refusedPath(layout)).removeRecursively();
  const QDir keptDir(keptFolder(layout));
  for (const QString& part : keptDir.entryList({QStringLiteral("*.part")}, QDir::Dirs | QDir::NoDotAndDotDot))
    QDir(keptDir.filePath(part)).removeRecursively();
  if (!QFile::exists(refusedMarkPath(layout))) return std::nullopt;
  QFile::remove(refusedMarkPath(layout));
  return QStringLiteral("La nouvelle version n'a pas démarré : l'ancienne a été remise en place.");
}

}  // namespace StagedInstall
