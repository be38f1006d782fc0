#pragma once

#include "app/screens/shell/coalesced_call.h"
#include "core/ingest/template_tree.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class QVBoxLayout;
class SettingsModel;

// The folder template of future projects as an indented tree: add, rename, move, reorder and remove folders, or go
// back to the standard structure. Every accepted change is stored at once; a refusal is shown under the tree.
class TemplateTreeEditor : public QWidget {
  Q_OBJECT

 public:
  // The question the name dialog asks.
  struct Prompt {
    enum class Kind { add, rename } kind = Kind::add;
    std::optional<QString> path;  // the parent for an addition (none: the top level), the folder for a renaming
    QString id() const;
  };

  explicit TemplateTreeEditor(SettingsModel& settings, QWidget* parent = nullptr);

  // The row of a folder, and its menu; null when the folder is not shown.
  QWidget* row(const QString& path) const;
  QMenu* menu(const QString& path) const;
  int rowCount() const;
  QPushButton* addButton() const { return add_; }
  QPushButton* standardButton() const { return standard_; }
  QLabel* problem() const { return problem_; }

  // The folders "Déplacer dans…" offers for a path: every other folder but the path's own content.
  static QStringList targets(const QStringList& paths, const QString& path);

 private:
  void refresh();
  void ask(const Prompt& prompt, const QString& typed);
  // Applies one change to the tree of the stored list; stores it, or shows why not.
  void edit(const std::function<std::optional<TemplateTree::Problem>(TemplateTree&)>& change);

  SettingsModel& settings_;
  QVBoxLayout* rows_;
  QPushButton* add_;
  QPushButton* standard_;
  QLabel* problem_;
  CoalescedCall redraw_{this, [this] { refresh(); }};
};
