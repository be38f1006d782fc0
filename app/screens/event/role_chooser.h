#pragma once

#include "core/database/station_role.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;

// One answer of the role question: a whole rounded card that is one button (symbol, optional badge, title, text).
// It shows `selected`, it never changes it.
class RoleCard : public QAbstractButton {
  Q_OBJECT
 public:
  RoleCard(QString symbol, const QString& title, const QString& text, const QString& badge, int height,
           QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool selected() const { return selected_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
  void nextCheckState() override {}

 private:
  QString symbol_;
  QLabel* icon_;
  bool selected_ = false;
};

// "Combien d'ordinateurs sur ce tournage ?": one computer, or several and which one this is, or an archive station.
// It shows the role its caller gives and hands each pick to the caller, who decides what it does.
class RoleChooser : public QWidget {
  Q_OBJECT
 public:
  RoleChooser(StationRole role, std::function<void(StationRole)> pick, QWidget* parent = nullptr);
  // The role in force, as the caller has it now; the "several" answer stays open once chosen.
  void setRole(StationRole role);

  RoleCard* alone() const { return alone_; }
  RoleCard* several() const { return several_; }
  RoleCard* central() const { return central_; }
  RoleCard* station() const { return station_; }
  QAbstractButton* archiveOnly() const { return archiveOnly_; }
  // Whether the second question (which computer this is) is shown.
  bool showsSeveral() const { return multi_ || role_ == StationRole::central || role_ == StationRole::monteur; }

 private:
  void redraw(bool animate);

  StationRole role_;
  std::function<void(StationRole)> pick_;
  bool multi_ = false;
  RoleCard* alone_;
  RoleCard* several_;
  RoleCard* central_;
  RoleCard* station_;
  QAbstractButton* archiveOnly_;
  QWidget* second_;
  QGraphicsOpacityEffect* fade_;
  QPropertyAnimation* fading_;
};
