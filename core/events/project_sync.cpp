/*
 * Turns the comparison of two trees into a list of work, then carries it out with verified copies.
 * pending() is the common base: status() counts its result, keptFromReplacing() narrows its
 * modified files, and run() executes it, new files first and replacements after. A caller with
 * files to protect passes them through leaving() and hands the filter to run(). The state lives on
 * the two disks and is listed afresh on each call, apart from the shared settle delay.
 */
#include "core/events/project_sync.h"

#include "core/copy/cancellation_error.h"
#include "core/copy/card_hash_check.h"
#include "core/events/mirror_decision.h"
#include "core/events/path_check.h"
#include "platform/file_io.h"

#include <QDir>

namespace ProjectSync {

// Conflicts add nothing, since a run leaves them alone.
qint64 Pending::bytes() const {
  qint64 total = 0;
  for (const MirrorSync::Entry& e : newFiles) total += e.size;
  for (const MirrorSync::Entry& e : modified) total += e.size;
  return total;
}

QString Status::text() const {
  switch (kind) {
    case Kind::waiting:
      // French keeps the singular below two: "1 fichier en attente", "2 fichiers en attente".
      return QString::number(count) + QStringLiteral(" fichier") + (count >= 2 ? QStringLiteral("s") : QString()) +
             QStringLiteral(" en attente");
    case Kind::notArchived: return QStringLiteral("pas archivé");
    case Kind::upToDate: return QStringLiteral("archivé à jour");
  }
  return {};
}

Pending pending(const QString& source, const QString& dest, const MirrorSync::PathFilter& only) {
  const MirrorSync::Diff diff = MirrorSync::diff(source, dest);
  const MirrorSync::Listing src = MirrorSync::list(source);
  const MirrorSync::Listing dst = MirrorSync::listOrEmpty(dest);
  // Keyed by canonical form, so an "é" stored composed on one disk and decomposed on the other
  // still matches. The values point into src and dst, which must stay unchanged while these maps
  // are in use.
  QHash<QString, const MirrorSync::Entry*> srcByKey, dstByKey;
  for (const MirrorSync::Entry& e : src) srcByKey.insert(MirrorSync::canonical(e.relativePath), &e);
  for (const MirrorSync::Entry& e : dst) dstByKey.insert(MirrorSync::canonical(e.relativePath), &e);
  const auto accepted = [&](const QString& path) { return !only || only(path); };

  Pending out;
  for (const MirrorSync::Entry& e : diff.newFiles)
    if (accepted(e.relativePath)) out.newFiles.append(e);
  // A file the diff takes for moved is new here: nothing at the destination is renamed.
  for (const MirrorSync::Diff::Move& m : diff.moved) {
    const auto s = srcByKey.constFind(MirrorSync::canonical(m.to));
    if (s != srcByKey.cend() && accepted(m.to)) out.newFiles.append(**s);
  }
  for (const QString& path : diff.modified) {
    if (!accepted(path)) continue;
    const QString key = MirrorSync::canonical(path);
    const auto s = srcByKey.constFind(key);
    const auto d = dstByKey.constFind(key);
    if (s == srcByKey.cend() || d == dstByKey.cend()) continue;  // changed between the listings
    // Two seconds of slack before the destination counts as newer: with different sizes and a
    // source dated 12:00:00, a copy dated 12:00:02 is replaced and one dated 12:00:03 is a
    // conflict.
    if ((*d)->modified > (*s)->modified.addMSecs(2000))
      out.conflicts.append(path);
    else
      out.modified.append(**s);
  }
  return out;
}

QStringList keptFromReplacing(const QString& source, const QString& dest, const QHash<QString, QString>& known,
                              const QSet<QString>& damaged, const std::stop_token& stop) {
  // With no digest and no damaged file there is nothing to hold back, so both trees are spared a
  // listing.
  if (known.isEmpty() && damaged.isEmpty()) return {};
  QStringList changed;
  for (const MirrorSync::Entry& e : pending(source, dest).modified) changed.append(e.relativePath);
  return CardHashCheck::keptFromReplacing(changed, source, dest, known, damaged, stop);
}

MirrorSync::PathFilter leaving(const QStringList& held, const QString& source, const QString& dest) {
  // An empty function rather than one that accepts everything: run() tests for it and then makes
  // the folders itself.
  if (held.isEmpty()) return {};
  MirrorSync::copyFolders(source, dest);
  const QSet<QString> left(held.cbegin(), held.cend());
  // The set is captured by value, so the filter stays valid after this call returns.
  return [left](const QString& path) { return !left.contains(path); };
}

std::optional<Status> status(const QString& source, const QString& dest) {
  // Tested first because pending() takes an absent destination for an empty one, which would
  // report the files as waiting.
  if (!FileIO::exists(dest)) return Status{Status::Kind::notArchived, 0};
  try {
    const qsizetype n = pending(source, dest).count();
    return n == 0 ? Status{Status::Kind::upToDate, 0} : Status{Status::Kind::waiting, n};
  } catch (const VantelError&) {
    return std::nullopt;
  }
}

Result run(const QString& source, const Destination& dest, const QString& destFolder,
           const MirrorSync::PathFilter& only, const VerifiedCopier::Progress& progress, const std::stop_token& stop) {
  PathCheck::requireSafeFolder(destFolder);
  const QString root = QDir::cleanPath(dest.rootPath + QLatin1Char('/') + destFolder);
  if (!only) MirrorSync::copyFolders(source, root);
  const Pending todo = pending(source, root, only);

  Result result;
  result.conflicts = todo.conflicts;
  // A new file dropped by this wait goes into neither copied nor failed.
  const QList<MirrorSync::Entry> fresh = MirrorSync::stable(todo.newFiles, source, settle, stop);
  for (const CopyResult& r : MirrorSync::copy(fresh, source, dest, destFolder, progress, stop)) {
    // A result with no entry for this volume counts as not verified, hence as failed.
    if (r.verified.value(dest.volumeUUID, false)) {
      ++result.copied;
      result.copiedPaths.append(r.file.relativeTarget);
    } else {
      result.failed.append(r.file.relativeTarget);
      // A copy that read back other bytes than the source's carries no note of its own.
      result.why.insert(r.file.relativeTarget,
                        r.notes.isEmpty() ? QStringLiteral("sa copie relue ne correspond pas au fichier d'origine")
                                          : r.notes.join(QLatin1Char(' ')));
    }
  }

  // Taken once, so that all the copies set aside by this run share one stamp.
  const QString stamp = MirrorDecision::stamp(QDateTime::currentDateTime());
  for (const MirrorSync::Entry& e : MirrorSync::stable(todo.modified, source, settle, stop)) {
    if (stop.stop_requested()) throw CancellationError();
    // Looked up again just before its turn: the replacements ahead of it take time, and the file
    // may have vanished since the wait.
    if (!MirrorSync::entry(e.relativePath, source)) {
      result.failed.append(e.relativePath);
      result.why.insert(e.relativePath, QStringLiteral("a disparu du dossier du projet pendant la copie"));
      continue;
    }
    try {
      // The destination keeps its copy until the new one is verified beside it.
      MirrorDecision::replace(e.relativePath, source, dest, destFolder, stamp, stop);
      ++result.copied;
      result.copiedPaths.append(e.relativePath);
    } catch (const CancellationError&) {
      // A stop ends the whole run instead of being recorded as this file's failure.
      throw;
    } catch (const VantelError& error) {
      // One failed replacement does not hold up the next files, unlike an error thrown by the
      // batch copy above, which leaves run().
      result.failed.append(e.relativePath);
      result.why.insert(e.relativePath, error.description());
    }
  }
  return result;
}

}  // namespace ProjectSync
