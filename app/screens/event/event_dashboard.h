#pragma once

#include "app/screens/event/event_parts.h"
#include "app/screens/shell/panel.h"
#include "core/ingest/copy_progress.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class CardIntakeController;
class QLabel;
class QVBoxLayout;

// The running event's dashboard pieces: the space and backup-lag banners, the green light of the last card and the
// panel of where the next cards go. Each draws the controller's and the model's state again on their signals and
// keeps nothing; a banner with nothing to say hides itself.
namespace EventDashboard {
// "12 Go / 40 Go · fini vers 14 h 05", or "Comparaison en cours…" with no progress.
QString progressText(const std::optional<CopyProgress>& progress);
}  // namespace EventDashboard

// A rounded box of one fill colour behind its content.
class TintedBox : public QWidget {
  Q_OBJECT
 public:
  TintedBox(qreal radius, QWidget* parent = nullptr);
  void setFill(const QColor& fill);
  QColor fill() const { return fill_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal radius_;
  QColor fill_;
};

// A disk of the event running full: one line per disk, then what to do. Red when a disk is full.
class SpaceBanner : public TintedBox {
  Q_OBJECT
 public:
  explicit SpaceBanner(EventParts parts, QWidget* parent = nullptr);
  QList<QLabel*> lines() const { return lines_; }
  QLabel* advice() const { return advice_; }
  bool full() const { return full_; }

 private:
  void redraw();
  EventParts parts_;
  QVBoxLayout* column_;
  QList<QLabel*> lines_;
  QLabel* advice_;
  bool full_ = false;
};

// What Sauvegarde still lacks, or that it is unplugged.
class LagBanner : public TintedBox {
  Q_OBJECT
 public:
  explicit LagBanner(EventParts parts, QWidget* parent = nullptr);
  QLabel* headline() const { return headline_; }
  QLabel* advice() const { return advice_; }

 private:
  void redraw();
  EventParts parts_;
  QLabel* headline_;
  QLabel* advice_;
};

// The round light of the card just imported, or of the last one that turned green: may it be formatted?
class GreenLight : public Panel {
  Q_OBJECT
 public:
  explicit GreenLight(EventParts parts, QWidget* parent = nullptr);
  // The light's colour and symbol ("checkmark" or "xmark").
  QColor colour() const { return colour_; }
  QString symbol() const { return symbol_; }
  QLabel* title() const { return title_; }
  QLabel* cardLine() const { return cardLine_; }
  QLabel* verdict() const { return verdict_; }
  QLabel* waitLine() const { return waitLine_; }
  QLabel* detail() const { return detail_; }

 private:
  void redraw();
  EventParts parts_;
  QWidget* light_;
  QColor colour_;
  QString symbol_;
  QLabel* title_;
  QLabel* cardLine_;
  QLabel* verdict_;
  QLabel* waitLine_;
  QLabel* detail_;
};

// Where the next cards go: the sub-project, the rush folder (with the card intake), the sub-projects received here.
class CurrentFolderPanel : public Panel {
  Q_OBJECT
 public:
  explicit CurrentFolderPanel(EventParts parts, CardIntakeController* intake = nullptr, QWidget* parent = nullptr);
};
