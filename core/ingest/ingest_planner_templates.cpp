// Folder templates of the ingest planner.
#include "core/ingest/ingest_planner.h"
#include "common/text_fold.h"
#include "platform/fs_name.h"

#include <QLocale>
#include <QStringList>

namespace IngestPlanner {

const QString defaultRushFolder = QStringLiteral("2-RUSHS/{date}_{camera}");
const QString defaultPhotoFolder = QStringLiteral("7-PHOTOS/BRUTES/{date}_{camera}");
// resolve() strips leading underscores from each component, so a template that spells this name
// yields "CARTE"; only a path joined after resolving, as plan() does, holds it.
const QString cardFolder = QStringLiteral("_CARTE");

namespace {

// Both markers must stay equal to the first component of the default templates, since base() finds
// them in targets built from those templates.
const QString rushMarker = QStringLiteral("2-RUSHS");
const QString photoMarker = QStringLiteral("7-PHOTOS");

bool isBlank(const QString& text) { return TextFold::trimmedBlanks(text).isEmpty(); }

QString trimDashesAndUnderscores(const QString& text) {
  qsizetype from = 0;
  qsizetype to = text.size();
  auto edge = [](QChar c) { return c == QLatin1Char('_') || c == QLatin1Char('-'); };
  while (from < to && edge(text[from])) ++from;
  while (to > from && edge(text[to - 1])) --to;
  return text.mid(from, to - from);
}

// Blanks, "_" and "-" off both ends, until none is left there.
QString cleanEnds(QString text) {
  // One pass is not enough, because removing a dash can uncover a blank: "a_ -" becomes "a_ " and
  // then "a".
  for (QString before; before != text;) {
    before = text;
    text = trimDashesAndUnderscores(text.trimmed());
  }
  return text;
}

}  // namespace

// Lengths are counted in encoded bytes, not characters. A name that fits is returned as it is,
// while a cut one is also cleaned, which can only shorten it further.
QString withinName(const QString& name, const QString& tail) {
  const qsizetype room = FsName::maxNameBytes - FsName::encode(tail).size();
  if (FsName::encode(name).size() <= room) return name + tail;
  // What the cut leaves at its end is cleaned as a folder name's ends are.
  return cleanEnds(FsName::cutToBytes(name, room)) + tail;
}

QString DayFormatter::string(const QDateTime& date) const {
  // The zone decides the day: 23:30 UTC on 10 July is already 11 July in a zone two hours ahead.
  const QDate day = date.toTimeZone(zone_).date();
  // Written by hand for the usual years: QLocale's formatter costs more than the rest of a plan's file.
  if (day.isValid() && day.year() >= 1 && day.year() <= 9999) {
    char16_t text[10];
    auto put = [&text](int at, int value, int width) {
      // Digits are written from the right and padded with zeros: put(5, 7, 2) sets text[6] to '7',
      // then text[5] to '0'.
      for (int i = width - 1; i >= 0; --i, value /= 10) text[at + i] = char16_t(u'0' + value % 10);
    };
    put(0, day.year(), 4);
    text[4] = u'-';
    put(5, day.month(), 2);
    text[7] = u'-';
    put(8, day.day(), 2);
    // The length is passed because text has no terminating zero.
    return QString(reinterpret_cast<const QChar*>(text), 10);
  }
  return QLocale::c().toString(day, QStringLiteral("yyyy-MM-dd"));
}

const DayFormatter& dayFormatter() {
  static const DayFormatter formatter(QTimeZone::systemTimeZone());
  return formatter;
}

QString resolve(const QString& folderTemplate, const QString& day, const QString& camera, const QString& operatorName) {
  QString text = isBlank(folderTemplate) ? defaultRushFolder : folderTemplate;
  // Tokens are filled in before the split, so a "/" in the camera or operator name opens a further
  // folder.
  text.replace(QStringLiteral("{date}"), day);
  text.replace(QStringLiteral("{camera}"), camera);
  text.replace(QStringLiteral("{caméra}"), camera);
  text.replace(QStringLiteral("{cadreur}"), operatorName.trimmed());

  QStringList kept;
  for (QString component : text.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    component.replace(QLatin1Char(':'), QLatin1Char('-'));
    // An empty camera leaves "2026-07-10_" from "{date}_{camera}", which becomes "2026-07-10"
    // here. Trimming comes before the test below, so "_.._" is dropped as well.
    component = trimDashesAndUnderscores(component.trimmed());
    if (component.isEmpty() || component == QLatin1String(".") || component == QLatin1String("..")) continue;
    // A typed name (a camera, an operator) may be longer than a disk takes: cut, the copy is still made.
    kept.append(withinName(component));
  }
  // This recurses once at most, since the fixed "2-RUSHS" of the default template is always kept.
  // A photo template left with nothing lands there too.
  if (kept.isEmpty()) return resolve(defaultRushFolder, day, camera, operatorName);
  return kept.join(QLatin1Char('/'));
}

Expanded expand(const QString& setting, bool photos) {
  const QStringList parts = setting.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  for (qsizetype i = 0; i < parts.size(); ++i)
    if (parts[i] == rushMarker || parts[i] == photoMarker) return {parts.mid(0, i).join(QLatin1Char('/')), setting};

  // The first component holding a "{" ends the fixed base. For rushes, "Clients/{date}" gives the
  // base "Clients" and the template "Clients/2-RUSHS/{date}"; "{date}" alone has no base and is
  // returned unchanged.
  qsizetype firstToken = parts.size();
  for (qsizetype i = 0; i < parts.size(); ++i)
    if (parts[i].contains(QLatin1Char('{'))) {
      firstToken = i;
      break;
    }
  const QString base = parts.mid(0, firstToken).join(QLatin1Char('/'));
  if (base.isEmpty()) return {QString(), setting};
  QString folderTemplate = base + QLatin1Char('/') + (photos ? QStringLiteral("7-PHOTOS/BRUTES") : rushMarker);
  if (firstToken < parts.size()) folderTemplate += QLatin1Char('/') + parts.mid(firstToken).join(QLatin1Char('/'));
  return {base, folderTemplate};
}

QString eventTemplate(const QString& folderTemplate) {
  const QString t = isBlank(folderTemplate) ? defaultRushFolder : folderTemplate;
  if (t.contains(QStringLiteral("{date}")))
    return t.contains(QStringLiteral("{cadreur}")) ? t : t + QStringLiteral("_{cadreur}");
  // Without a date the template is taken as a parent folder, and the day, camera and operator get
  // a folder of their own below it.
  return t + QStringLiteral("/{date}_{camera}_{cadreur}");
}

// An empty result differs from none: "2-RUSHS/x" has an empty base, "Clients/x" has none. Markers
// match whole components, case included.
std::optional<QString> base(const QString& target) {
  const QStringList parts = target.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  for (qsizetype i = 0; i < parts.size(); ++i)
    if (parts[i] == rushMarker || parts[i] == photoMarker) return parts.mid(0, i).join(QLatin1Char('/'));
  return std::nullopt;
}

bool isCardFile(const QString& target) {
  return target.split(QLatin1Char('/'), Qt::SkipEmptyParts).contains(cardFolder);
}

}  // namespace IngestPlanner
