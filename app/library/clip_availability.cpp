/*
 * Decides from catalogue rows and a Context whether a clip can be opened now, and what to tell the
 * user if not. The functions do no disk access of their own: placesToCheck names the paths to look
 * at, and availablePath and lostRow then rely on those found being in context.existing.
 * diskMessage words the request to plug in a disk, and nearestFolder picks the closest folder that
 * can still be shown.
 */
#include "app/library/clip_availability.h"

#include "common/platform_words.h"
#include "common/shown_name.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace ClipAvailability {

namespace {

bool onWorkDisk(const FileRow& r, const Context& c) { return c.workDisks.contains(r.volume.uuid); }

QStringList sortedUnique(QStringList names) {
  names.removeDuplicates();
  std::sort(names.begin(), names.end());  // code-point order
  return names;
}

QString quoted(const QString& name) { return QStringLiteral("« ") + name + QStringLiteral(" »"); }

}  // namespace

// The row comes first, so it wins over copies of equal rank; listed, by contrast, leaves the row
// out as soon as there are copies.
QList<FileRow> candidates(const FileRow& row, const QList<FileRow>& copies) {
  QList<FileRow> out{row};
  out << copies;
  return out;
}

QList<FileRow> listed(const FileRow& row, const QList<FileRow>& copies) {
  return copies.isEmpty() ? QList<FileRow>{row} : copies;
}

QStringList placesToCheck(const FileRow& row, const QList<FileRow>& copies, const Context& context) {
  QStringList places;
  for (const FileRow& r : candidates(row, copies)) {
    // Only rows marked missing need a look at the disk; the others are taken as present by
    // availablePath.
    if (!r.file.missing) continue;
    if (const auto path = context.sourcePath(r)) places << *path;
  }
  places.removeDuplicates();
  return places;
}

std::optional<QString> availablePath(const FileRow& row, const QList<FileRow>& copies, const Context& context) {
  // Work disks are tried before all others, and the candidates' order is kept within each group.
  QList<FileRow> work, other;
  for (const FileRow& r : candidates(row, copies)) {
    if (r.file.missing) {
      const auto path = context.sourcePath(r);
      if (!path || !context.existing.contains(*path)) continue;
    }
    (onWorkDisk(r, context) ? work : other) << r;
  }
  for (const FileRow& r : work + other)
    if (auto path = context.sourcePath(r)) return path;
  return std::nullopt;
}

// Gives a row only when nothing can be opened: the first one marked missing whose source path is
// still known.
std::optional<FileRow> lostRow(const FileRow& row, const QList<FileRow>& copies, const Context& context) {
  if (availablePath(row, copies, context)) return std::nullopt;
  for (const FileRow& r : candidates(row, copies))
    if (r.file.missing && context.sourcePath(r)) return r;
  return std::nullopt;
}

DiskMessage diskMessage(const FileRow& row, const QList<FileRow>& copies, const Context& context) {
  QList<FileRow> present;
  for (const FileRow& r : listed(row, copies))
    if (!r.file.missing) present << r;
  if (present.isEmpty())
    return {QStringLiteral("Fichier introuvable"), QStringLiteral("Il n'était plus sur le disque au dernier scan.")};

  if (std::all_of(present.begin(), present.end(),
                  [&](const FileRow& r) { return context.holders.contains(r.volume.uuid); }))
    return {QStringLiteral("Ce disque est chez ") + ShownName::of(context.holders.value(present.first().volume.uuid)) +
                QLatin1Char('.'),
            QStringLiteral("Branche-le pour ouvrir ce fichier.")};

  QStringList workNames, otherNames;
  // The names go into a message of two lines: each is made one line here, where it is put in.
  for (const FileRow& r : present) (onWorkDisk(r, context) ? workNames : otherNames) << ShownName::of(r.volume.name);
  // Duplicates are removed after ShownName::of, so names that end up looking the same are listed
  // once.
  workNames = sortedUnique(workNames);
  otherNames = sortedUnique(otherNames);

  QString title;
  if (!workNames.isEmpty()) {
    title = QStringLiteral("Branche ton disque de travail « ") + workNames.join(QStringLiteral(" » ou « ")) +
            QStringLiteral(" »");
  } else {
    // There is at least one name here, since present is not empty and no work disk was found.
    // Taking it out keeps it from being repeated below: with A and B, the title asks for A and the
    // addition mentions only B.
    title = QStringLiteral("Branche « ") + otherNames.takeFirst() + QStringLiteral(" »");
  }
  QString addition;
  if (!otherNames.isEmpty()) {
    QStringList shown;
    for (const QString& name : otherNames) shown << quoted(name);
    addition = QStringLiteral("\nAussi sur ") + shown.join(QStringLiteral(", ")) + QStringLiteral(" (sauvegarde).");
  }
  return {title, PlatformWords::apply(QStringLiteral("Le Finder s'ouvrira dès qu'il sera branché.")) + addition};
}

QString nearestFolder(const QString& path, const QString& root, const std::function<bool(const QString&)>& exists) {
  // Cleaning drops trailing slashes and resolves "..", which the prefix test in inside relies on.
  QString top = QDir::cleanPath(root);
  QString at = QDir::cleanPath(path);
  const auto inside = [&](const QString& p) {
    // The added slash keeps /media/AB from counting as inside /media/A. For the root "/" it would
    // give "//", hence the separate case.
    return top == QLatin1String("/") ? p.startsWith(QLatin1Char('/')) && p != top
                                     : p.startsWith(top + QLatin1Char('/'));
  };
  // A place outside the disk (a path that does not lie under its root) is left to the disk's root itself.
  if (at != top && !inside(at)) return top;
  while (at != top && !exists(at)) at = QFileInfo(at).path();
  // For /media/A/x/y under /media/A, with only x left, this is /media/A/x. If x is gone too it is
  // /media/A, which is returned without asking exists.
  return at;
}

}  // namespace ClipAvailability
