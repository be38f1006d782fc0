/*
 * Registers a project's library in Resolve's text list, where a disk library is one line of fields
 * split by ":" and ending in "DISK". ensure() leads the work: it parses the list, settles for a
 * library already inside the project folder or adds a line under a free name, then names that
 * library in the active file. Both files go through write(), which backs up what was there first.
 * Nothing is remembered between calls, so each one judges by the files as they stand.
 */
#include "core/integrations/resolve_library.h"
#include "platform/file_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace ResolveLibrary {

QString listPath(const QString& configFolder) { return QDir(configFolder).filePath(QStringLiteral("dblist.conf")); }

QString activePath(const QString& list) {
  return QDir(QFileInfo(list).path()).filePath(QStringLiteral("activedb.conf"));
}

QString backupPath(const QString& file) { return file + QStringLiteral(".vantel-avant"); }

// The path may itself hold ":", so it is whatever lies between the name and the last four fields.
// "Noce:/mnt/A:B/1-PROJET::::DISK" splits into 7 fields, and the 7 - 5 = 2 after the name join
// back into "/mnt/A:B/1-PROJET".
QList<Entry> parse(const QString& text) {
  QList<Entry> entries;
  for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QStringList fields = line.split(QLatin1Char(':'));
    if (fields.size() <= 5 || fields.last() != QLatin1String("DISK")) continue;
    entries.append({fields.first(), fields.mid(1, fields.size() - 5).join(QLatin1Char(':'))});
  }
  return entries;
}

std::optional<Entry> find(const QString& projectDir, const QList<Entry>& entries) {
  const QString project = QDir::cleanPath(projectDir);
  // The added "/" keeps the project "/films/Noce" from matching a library in "/films/Noce2".
  for (const Entry& e : entries)
    if (e.path == project || e.path.startsWith(project + QLatin1Char('/'))) return e;
  return std::nullopt;
}

QString freeName(const QString& name, const QList<Entry>& entries) {
  QString base = name;
  // A ":" left in the name would end the name field early when the line is parsed again.
  base.replace(QLatin1Char(':'), QLatin1Char(' '));
  auto taken = [&](const QString& candidate) {
    return std::any_of(entries.cbegin(), entries.cend(), [&](const Entry& e) { return e.name == candidate; });
  };
  if (!taken(base)) return base;
  // With "Noce" and "Noce 2" both taken, the result is "Noce 3".
  for (int n = 2;; ++n) {
    QString candidate = base + QLatin1Char(' ') + QString::number(n);
    if (!taken(candidate)) return candidate;
  }
}

QString readText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(file.readAll());
}

std::optional<QString> activeName(const QString& list) {
  QFile file(activePath(list));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QString text = QString::fromUtf8(file.readAll());
  const qsizetype colon = text.indexOf(QLatin1Char(':'));
  if (colon < 0) return std::nullopt;
  return text.mid(colon + 1).trimmed();
}

bool fitsOnALine(const QString& text) {
  return std::none_of(text.cbegin(), text.cend(), [](QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029;
  });
}

void write(const QString& text, const QString& path) {
  if (QFileInfo::exists(path)) {
    const QString backup = backupPath(path);
    // QFile::copy() refuses to overwrite, so the older backup has to go first. The backup
    // therefore holds only what the file was before the latest write.
    QFile::remove(backup);
    QFile source(path);
    if (!source.copy(backup))
      throw Error(QStringLiteral("copie de « ") + QFileInfo(path).fileName() +
                  QStringLiteral(" » impossible avant de l'écrire (") + source.errorString() + QStringLiteral(")"));
  }
  QDir().mkpath(QFileInfo(path).path());
  QString why;
  if (!FileIO::replaceWhole(path, text.toUtf8(), &why))
    throw Error(QStringLiteral("« ") + QFileInfo(path).fileName() + QStringLiteral(" » impossible à écrire (") + why +
                QStringLiteral(")"));
}

namespace {

void makeActive(const QString& name, const QString& list) {
  // Rewriting the same name would replace the backup with a copy of the current content.
  if (activeName(list) == name) return;
  write(QStringLiteral("disk*:") + name + QLatin1Char('\n'), activePath(list));
}

}  // namespace

Outcome ensure(const QString& projectDir, const QString& name, const QString& list, bool running) {
  const QString text = readText(list);
  const QList<Entry> entries = parse(text);
  if (const auto found = find(projectDir, entries)) {
    if (!running) makeActive(found->name, list);
    return Existing{found->name};
  }
  const QString folder = QDir::cleanPath(QDir(projectDir).filePath(QStringLiteral("1-PROJET")));
  const QString library = freeName(name, entries);
  // A line feed or another control character would write lines of our own choosing into Resolve's list.
  if (!fitsOnALine(library) || !fitsOnALine(folder))
    throw Error(
        QStringLiteral("le nom ou le chemin du projet contient un caractère de contrôle (retour à la ligne, "
                       "tabulation…), Resolve ne peut pas l'inscrire dans sa liste"));
  // Returned before the folder is made, so nothing changes on disk while Resolve runs, yet the
  // name and path have passed the same checks.
  if (running) return NeedsUser{folder, library};
  if (!QDir().mkpath(folder))
    throw Error(QStringLiteral("dossier « ") + folder + QStringLiteral(" » impossible à créer"));
  QString newText = text;
  // Without a closing line feed, the new entry would be glued to the list's last line.
  if (!newText.isEmpty() && !newText.endsWith(QLatin1Char('\n'))) newText += QLatin1Char('\n');
  newText += library + QLatin1Char(':') + folder + QStringLiteral("::::DISK\n");
  // The list comes before the active file: if activating throws, the next call finds the entry and
  // only has to activate it.
  write(newText, list);
  makeActive(library, list);
  return Added{library};
}

}  // namespace ResolveLibrary
