#pragma once

#include <QJsonObject>
#include <QStringList>

#include <optional>

// The folders every new project receives, relative to the project folder, in creation order.
struct ProjectTemplate {
  QStringList folders;

  // The built-in tree of 17 entries, "1-PROJET" to "7-PHOTOS/RENDUES".
  static const ProjectTemplate& standard();

  // The settings' folders, or the standard tree when they name none.
  static ProjectTemplate of(const QStringList& folders);

  // The user's text, one folder per line; lines that are empty, leave the project ("..") or begin with "." are
  // dropped.
  static ProjectTemplate parse(const QString& text);

  QJsonObject toJson() const;
  static std::optional<ProjectTemplate> fromJson(const QJsonObject& object);

  friend bool operator==(const ProjectTemplate&, const ProjectTemplate&) = default;
};
