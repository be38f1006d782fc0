/*
 * Translates between the stored text of a destination setting and its parts, and lists what a
 * destination folder holds. parsed cuts the day suffix and the base folder off; set and setFull
 * put them back. The other functions serve the choice of a folder: cleanName turns typed text into
 * one folder name, while subfolders and mediaCount read a single level of the disk and treat an
 * unreadable folder as an empty one.
 */
#include "core/ingest/folder_setting.h"

#include "core/ingest/media_kind.h"
#include "core/ingest/project_name.h"
#include "platform/folder_entries.h"

#include <QCollator>
#include <QRegularExpression>

#include <algorithm>

namespace FolderSetting {

const QString daySuffix = QStringLiteral("/{date}_{camera}");

QString baseFolder(bool photos) { return photos ? QStringLiteral("7-PHOTOS/BRUTES") : QStringLiteral("2-RUSHS"); }

// For video, "2-RUSHS/Concert 1/{date}_{camera}" gives path "2-RUSHS/Concert 1", sub "Concert 1"
// and byDay true. With `photos` set, the same text lies outside the base folder, so sub is the
// whole path.
std::optional<Parsed> parsed(const QString& setting, bool photos) {
  Parsed p;
  QString rest = setting;
  if (rest.endsWith(daySuffix)) {
    p.byDay = true;
    rest.chop(daySuffix.size());
  }
  // The day suffix alone leaves nothing here and is refused as well.
  if (rest.isEmpty() || rest.contains(QLatin1Char('{'))) return std::nullopt;
  p.path = rest;
  const QString base = baseFolder(photos);
  if (rest == base) {
    p.sub.clear();
  } else if (rest.startsWith(base + QLatin1Char('/'))) {
    // Extra slashes are trimmed from sub only: "2-RUSHS//A/" gives sub "A", while path keeps the
    // text as it was.
    QString sub = rest.mid(base.size() + 1);
    while (sub.startsWith(QLatin1Char('/'))) sub.remove(0, 1);
    while (sub.endsWith(QLatin1Char('/'))) sub.chop(1);
    p.sub = sub;
  } else {
    p.sub = rest;
  }
  return p;
}

// Puts `sub` below the base folder whatever it holds. A folder outside the base, whose sub is its
// whole path, must go through setFull to stay where it is.
QString set(const QString& sub, bool byDay, bool photos) {
  QString out = baseFolder(photos);
  if (!sub.isEmpty()) out += QLatin1Char('/') + sub;
  return setFull(out, byDay);
}

QString setFull(const QString& folder, bool byDay) { return byDay ? folder + daySuffix : folder; }

// Separators are replaced first, then white space is trimmed, then dots: " .Concert 1/2. " becomes
// "Concert 1-2".
QString cleanName(const QString& typed) {
  QString name = typed;
  name.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));
  // Line breaks are not trimmed, so a name that ends in one reaches the control character check
  // and is refused.
  auto space = [](QChar c) { return c.isSpace() && c != QLatin1Char('\n') && c != QLatin1Char('\r'); };
  qsizetype from = 0, to = name.size();
  while (from < to && space(name[from])) ++from;
  while (to > from && space(name[to - 1])) --to;
  while (from < to && name[from] == QLatin1Char('.')) ++from;
  while (to > from && name[to - 1] == QLatin1Char('.')) --to;
  name = name.mid(from, to - from);
  // It becomes a folder: the project folder rules, and no control character (a line break included).
  if (std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c.category() == QChar::Other_Control; })) return {};
  if (!ProjectName::existingFolder(name)) return {};
  return name;
}

// Only the digit pattern is checked, not the calendar: "2024-99-99_X" matches too.
bool isDayFolder(const QString& name) {
  static const QRegularExpression day(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}_"));
  return day.match(name).hasMatch();
}

// The locale is fixed, so the order is the same whatever the system language. Numeric mode puts
// "Jour 2" before "Jour 10".
QStringList browserOrder(QStringList names) {
  QCollator collator(QLocale(QLocale::French, QLocale::Switzerland));
  collator.setNumericMode(true);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::stable_sort(names.begin(), names.end(), [&](const QString& a, const QString& b) { return collator(a, b); });
  return names;
}

QStringList subfolders(const QString& folder) {
  QStringList names;
  for (const FolderEntries::Entry& e : FolderEntries::of(folder).value_or(QList<FolderEntries::Entry>())) {
    // Links are left out even when they lead to a folder.
    if (e.type != FolderEntries::Entry::Type::folder || e.link) continue;
    if (e.name.startsWith(QLatin1Char('.')) || e.name == QLatin1String("_SUPPRIMES") ||
        e.name == QLatin1String("CaptureOne") || e.name == QLatin1String("8-PROXY"))
      continue;
    names << e.name;
  }
  return browserOrder(names);
}

int mediaCount(const QString& folder) {
  int n = 0;
  for (const FolderEntries::Entry& e : FolderEntries::of(folder).value_or(QList<FolderEntries::Entry>())) {
    if (e.type != FolderEntries::Entry::Type::file || e.name.startsWith(QLatin1Char('.'))) continue;
    const MediaKind k = MediaKinds::kindForExtension(FolderEntries::suffix(e.name));
    if (k == MediaKind::video || k == MediaKind::photo || k == MediaKind::audio) ++n;
  }
  return n;
}

}  // namespace FolderSetting
