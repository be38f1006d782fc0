#pragma once

#include "app/screens/event/event_parts.h"
#include "app/screens/shell/panel.h"
#include "core/events/event_card.h"

#include <QColor>
#include <QLineEdit>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <functional>

struct ImportJob;
class QGridLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The running event's card register and the panels of what the copies could not settle alone: the files that
// differ between Travail and Sauvegarde, the files renamed on Travail, and the closing's result. Each piece draws the
// controller's and the model's state again on their signals; its buttons each make one call of the controller.

// The camera operator of one card, written to the library on Return (an empty text clears it).
class OperatorField : public QLineEdit {
  Q_OBJECT
 public:
  OperatorField(EventParts parts, const EventCard& card, QWidget* parent = nullptr);
  qint64 cardId() const { return cardId_; }

 private:
  void commit();
  EventParts parts_;
  qint64 cardId_;
};

// "Cartes": the imports copying now, those waiting for their turn, then every card of the event.
class CardRegister : public QWidget {
  Q_OBJECT
 public:
  explicit CardRegister(EventParts parts, QWidget* parent = nullptr);

  QLabel* countLine() const { return count_; }
  QLabel* emptyLine() const { return empty_; }
  // One row of the grid, its cells left to right ("light", "title", "who", "files", "progress", "state"), with
  // properties "kind" ("running", "waiting", "card") and "rowId" (the job's id or the card's).
  struct Row {
    QString kind;
    QString id;
    QWidget* light = nullptr;
    QLabel* title = nullptr;
    QWidget* who = nullptr;
    QLabel* files = nullptr;
    QLabel* progress = nullptr;
    QLabel* state = nullptr;
    QLabel* advice = nullptr;  // cards only
    OperatorField* field = nullptr;
  };
  const QList<Row>& rows() const { return rows_; }
  // The light's colour of a row.
  static QColor lightColour(const Row& row);

 private:
  void redraw();
  void redrawProgress();
  // The steps of a redraw that makes the grid again.
  void keepFields(const QList<EventCard>& cards);
  QLabel* dash();
  Row runningRow(const ImportJob& job);
  Row waitingRow(const ImportJob& job);
  Row cardRow(const EventCard& card);
  void place(const Row& row);
  EventParts parts_;
  QLabel* count_;
  QGridLayout* grid_;
  QLabel* empty_;
  QList<Row> rows_;
  QMap<qint64, QPointer<OperatorField>> fields_;
  QStringList drawnKey_;
};

// One file waiting for the user's decision, with "Valider" and "Refuser".
class ChangeRow : public QWidget {
  Q_OBJECT
 public:
  ChangeRow(EventParts parts, const QString& path, const QString& label, QWidget* parent = nullptr);
  const QString& path() const { return path_; }
  QLabel* label() const { return label_; }
  QPushButton* acceptButton() const { return accept_; }
  QPushButton* refuseButton() const { return refuse_; }

 private:
  QString path_;
  QLabel* label_;
  QPushButton* accept_;
  QPushButton* refuse_;
};

// "À valider sur Sauvegarde": shown while a file differs between Travail and Sauvegarde.
class DifferencesPanel : public Panel {
  Q_OBJECT
 public:
  explicit DifferencesPanel(EventParts parts, QWidget* parent = nullptr);
  QPushButton* acceptAll() const { return acceptAll_; }
  QPushButton* refuseAll() const { return refuseAll_; }
  QList<ChangeRow*> rows() const { return rows_; }
  QLabel* moreLine() const { return more_; }

 private:
  void redraw();
  EventParts parts_;
  QPushButton* acceptAll_;
  QPushButton* refuseAll_;
  QVBoxLayout* list_;
  QList<ChangeRow*> rows_;
  QLabel* more_;
  QStringList drawn_;
};

// "Renommé sur Travail ?": shown while files moved on Travail lie elsewhere on Sauvegarde.
class MovedPanel : public Panel {
  Q_OBJECT
 public:
  explicit MovedPanel(EventParts parts, QWidget* parent = nullptr);
  QPushButton* applyButton() const { return apply_; }
  QLabel* explanation() const { return explanation_; }
  QList<QLabel*> rows() const { return rows_; }
  QLabel* moreLine() const { return more_; }

 private:
  void redraw();
  EventParts parts_;
  QPushButton* apply_;
  QLabel* explanation_;
  QVBoxLayout* list_;
  QList<QLabel*> rows_;
  QLabel* more_;
};

// "Événement terminé": each copy's check, the cards to format and not to format, the report.
class ClosingResultView : public QWidget {
  Q_OBJECT
 public:
  explicit ClosingResultView(EventParts parts, QWidget* parent = nullptr);
  QList<QLabel*> lines() const { return lines_; }
  QPushButton* reportButton() const { return report_; }
  // Shows the report selected in the file manager; tests put their own here.
  void setRevealer(std::function<void(const QString&)> reveal) { reveal_ = std::move(reveal); }

 private:
  void redraw();
  EventParts parts_;
  QVBoxLayout* list_;
  QList<QLabel*> lines_;
  QPushButton* report_;
  std::function<void(const QString&)> reveal_;
};
