#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// The folder template of new projects as a tree of "/"-separated paths, in display order, and its edits. Ancestors
// are always nodes; no two nodes are equal ignoring case.
class TemplateTree {
 public:
  enum class Problem { badName, alreadyThere, missing, insideItself };
  static QString message(Problem problem);

  explicit TemplateTree(const QStringList& folders = {});

  QStringList paths;

  static bool isValid(const QString& name);
  static QString name(const QString& path);
  static int depth(const QString& path);

  // The edits that can fail give the problem and change nothing.
  std::optional<Problem> add(const QString& name, const std::optional<QString>& under);
  std::optional<Problem> rename(const QString& path, const QString& to);
  std::optional<Problem> move(const QString& path, const std::optional<QString>& under);
  void remove(const QString& path);
  void moveUp(const QString& path) { swap(path, -1); }
  void moveDown(const QString& path) { swap(path, +1); }

  friend bool operator==(const TemplateTree&, const TemplateTree&) = default;

 private:
  bool has(const QString& path) const;
  // [first, last) of the node and its run of descendants.
  std::optional<std::pair<qsizetype, qsizetype>> branch(const QString& path) const;
  static std::optional<QString> parent(const QString& path);
  void swap(const QString& path, int direction);
};
