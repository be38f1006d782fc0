#pragma once

#include "app/state/app_settings.h"
#include "core/volumes/health_line.h"

#include <QList>
#include <QWidget>

#include <functional>

class QVBoxLayout;

// "Santé de Vantel" of the general settings page: a few lines, each with a green, orange or red dot, on the copies
// of the application's memory, the archive disks due for a re-read and today's errors. Gathered again each time it
// comes on screen (the error log is read off the main thread); no actions.
class HealthSection : public QWidget {
  Q_OBJECT

 public:
  explicit HealthSection(std::function<const AppSettings&()> settings, QWidget* parent = nullptr);

  const QList<HealthLine>& lines() const { return lines_; }
  void refresh();
  static QColor colour(HealthLine::Level level);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showLines(const QList<HealthLine>& lines);

  std::function<const AppSettings&()> settings_;
  QList<HealthLine> lines_;
  QVBoxLayout* rows_;
};
