#pragma once

#include "app/state/app_settings.h"

#include <QAbstractButton>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QWidget>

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

// One of the two ways Resolve projects follow sub-projects: title, line and a small diagram, selected or not.
class LayoutCard : public QAbstractButton {
  Q_OBJECT
 public:
  LayoutCard(const QString& title, const QString& line, QWidget* parent = nullptr);

  void setDiagram(const QStringList& lines);
  QStringList diagram() const;
  void setSelected(bool on);
  bool selected() const { return selected_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* title_;
  QLabel* line_;
  QWidget* diagram_;
  QVBoxLayout* diagramColumn_;
  QStringList lines_;
  bool selected_ = false;
};

// The two layout cards side by side; a click hands the chosen layout to the caller.
class DaVinciLayoutCards : public QWidget {
  Q_OBJECT
 public:
  explicit DaVinciLayoutCards(QWidget* parent = nullptr);

  // The running event's project (or the example name), its sub-projects and the stored layout.
  void setContent(const QString& project, const QStringList& subs, ResolveLayout current);

  LayoutCard* shared() const { return shared_; }
  LayoutCard* perSubProject() const { return perSub_; }

 signals:
  void chosen(ResolveLayout layout);

 private:
  LayoutCard* shared_;
  LayoutCard* perSub_;
};
