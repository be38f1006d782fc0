/*
 * Builds the list of project folders from the built-in tree, a given list, typed text or JSON.
 * Typed text is filtered line by line and bad lines are dropped, whereas JSON of the wrong shape
 * is refused as a whole. List order is kept throughout, and toJson writes the same "folders" array
 * that fromJson reads.
 */
#include "core/ingest/project_template.h"

#include "platform/fs_name.h"

#include <QJsonArray>

#include <algorithm>

namespace {

// Moves both ends inwards until a character outside the set; text made only of such characters
// ends with from == to and gives "".
QString trimmedOf(const QString& text, const QString& characters) {
  qsizetype from = 0;
  qsizetype to = text.size();
  while (from < to && characters.contains(text[from])) ++from;
  while (to > from && characters.contains(text[to - 1])) --to;
  return text.mid(from, to - from);
}

}  // namespace

const ProjectTemplate& ProjectTemplate::standard() {
  // Built on the first call and kept for the rest of the run, so the returned reference stays
  // valid. "3-SONS" has no entry of its own and appears only as the parent of others.
  static const ProjectTemplate value{{
      QStringLiteral("1-PROJET"),
      QStringLiteral("1-PROJET/TIMELINES"),
      QStringLiteral("2-RUSHS"),
      QStringLiteral("3-SONS/MUSIQUE"),
      QStringLiteral("3-SONS/SOUND DESIGN"),
      QStringLiteral("3-SONS/VOIX OFF"),
      QStringLiteral("4-GRAPHISMES/ANIMATIONS"),
      QStringLiteral("4-GRAPHISMES/FX"),
      QStringLiteral("4-GRAPHISMES/IMAGES"),
      QStringLiteral("4-GRAPHISMES/STILLS"),
      QStringLiteral("4-GRAPHISMES/KIT GRAPHIQUE"),
      QStringLiteral("4-GRAPHISMES/TYPOGRAPHIES"),
      QStringLiteral("5-EXPORTS/FINAL"),
      QStringLiteral("5-EXPORTS/INTERMEDIAIRES"),
      QStringLiteral("6-DOCUMENTS/LOGS INGEST"),
      QStringLiteral("7-PHOTOS/BRUTES"),
      QStringLiteral("7-PHOTOS/RENDUES"),
  }};
  return value;
}

ProjectTemplate ProjectTemplate::of(const QStringList& folders) {
  return folders.isEmpty() ? standard() : ProjectTemplate{folders};
}

ProjectTemplate ProjectTemplate::parse(const QString& text) {
  ProjectTemplate result;
  for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    // Blanks go first, as they would shield the slashes: " /A/B/ " becomes "A/B", which also makes
    // an absolute path relative.
    const QString entry = trimmedOf(trimmedOf(line, QStringLiteral(" \t")), QStringLiteral("/"));
    if (entry.isEmpty() || entry.startsWith(QLatin1Char('.'))) continue;
    const QStringList parts = entry.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Nor a folder no disk holds: every new project and every import would fail on it.
    if (std::any_of(parts.cbegin(), parts.cend(), [](const QString& part) {
          // The limit applies to each component and counts encoded bytes, so accented names reach
          // it with fewer characters.
          return part == QLatin1String("..") || FsName::encode(part).size() > FsName::maxNameBytes;
        }))
      continue;
    result.folders.append(entry);
  }
  return result;
}

QJsonObject ProjectTemplate::toJson() const {
  return QJsonObject{{QStringLiteral("folders"), QJsonArray::fromStringList(folders)}};
}

std::optional<ProjectTemplate> ProjectTemplate::fromJson(const QJsonObject& object) {
  const QJsonValue value = object.value(QStringLiteral("folders"));
  if (!value.isArray()) return std::nullopt;
  ProjectTemplate result;
  for (const QJsonValue v : value.toArray()) {
    // One entry that is not a string refuses the whole list; an empty array is accepted and gives
    // no folders.
    if (!v.isString()) return std::nullopt;
    result.folders.append(v.toString());
  }
  return result;
}
