#pragma once

#include "app/state/app_settings.h"

#include <QAbstractButton>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <utility>

class QLabel;
class SubProjectExample;
class QVBoxLayout;

// The project as a root and one line per sub-project, each saying whether this computer receives it.
class SubProjectTree : public QWidget {
  Q_OBJECT
 public:
  explicit SubProjectTree(QWidget* parent = nullptr);

  // `example`: the names are the example list, drawn as a picture tagged "Exemple" instead of the project's rows.
  void setContent(const QString& project, const QStringList& subs, const QSet<QString>& checked, bool example = false);
  bool isExample() const;

  QString project() const;
  // Each line as its name, " · " and its mark, in order.
  QStringList lines() const;

 private:
  QVBoxLayout* column_;
  QWidget* top_;
  QLabel* project_;
  SubProjectExample* example_;
  QList<QWidget*> rows_;
  QStringList lines_;
};

// A Resolve project in miniature: its name over its bins.
class MiniProject : public QWidget {
  Q_OBJECT
 public:
  MiniProject(const QString& name, const QStringList& bins, QWidget* parent = nullptr);

  QString name() const { return name_; }
  QStringList bins() const { return bins_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString name_;
  QStringList bins_;
};

// A Resolve library in miniature: a dashed frame titled "Bibliothèque" around what it holds.
class LibraryFrame : public QWidget {
  Q_OBJECT
 public:
  explicit LibraryFrame(QWidget* content, QWidget* parent = nullptr);

  QWidget* content() const { return content_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* content_;
};

// A card to choose by clicking anywhere on it: a schema above its title and its line.
class SchemaCard : public QAbstractButton {
  Q_OBJECT
 public:
  SchemaCard(const QString& title, const QString& line, QWidget* parent = nullptr);

  // The schema shown, in place of the one before (deleted).
  void setSchema(QWidget* schema);
  QWidget* schema() const { return schema_; }
  void setSelected(bool on);
  bool selected() const { return selected_; }
  QLabel* titleLabel() const { return title_; }
  QLabel* lineLabel() const { return line_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* schemaBox_;
  QWidget* schema_ = nullptr;
  QLabel* title_;
  QLabel* line_;
  bool selected_ = false;
};

// The two layout cards side by side; a click hands the chosen layout to the caller.
class DaVinciLayoutCards : public QWidget {
  Q_OBJECT
 public:
  explicit DaVinciLayoutCards(QWidget* parent = nullptr);

  // The running event's project (or the example name), its sub-projects and the stored layout.
  void setContent(const QString& project, const QStringList& subs, ResolveLayout current);

  SchemaCard* shared() const { return shared_; }
  SchemaCard* perSubProject() const { return perSub_; }

 signals:
  void chosen(ResolveLayout layout);

 private:
  SchemaCard* shared_;
  SchemaCard* perSub_;
  // What the schemas show now: the project and the sub-projects shown.
  std::optional<std::pair<QString, QStringList>> drawn_;
};
