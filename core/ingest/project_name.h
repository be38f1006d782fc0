#pragma once

#include <QHashFunctions>
#include <QString>

#include <optional>

// The validated folder name of a project; built only through the two constructors.
class ProjectName {
 public:
  // From what a user typed: compact "P-" name, or nothing.
  static std::optional<ProjectName> userInput(const QString& text);
  // From a folder that already exists: taken unchanged after a safety test, or nothing.
  static std::optional<ProjectName> existingFolder(const QString& text);
  // A project, editor, camera or operator name made into one component of a path: separators and control
  // characters become "_", at most 255 bytes; nothing for an empty name, "." or "..".
  static std::optional<QString> pathComponent(const QString& text);

  const QString& folderName() const { return folderName_; }
  friend bool operator==(const ProjectName&, const ProjectName&) = default;

 private:
  explicit ProjectName(QString folderName) : folderName_(std::move(folderName)) {}
  QString folderName_;
};

inline size_t qHash(const ProjectName& p, size_t seed = 0) { return qHash(p.folderName(), seed); }
