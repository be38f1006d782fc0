#pragma once

#include "app/screens/shell/panel.h"

#include <QList>
#include <QString>
#include <QUuid>

class CardsModel;
class ImportsModel;
class ImportScreenServices;
class QLabel;
class QScrollBar;
class QVBoxLayout;

// The cards waiting for a copy slot, in queue order, with their size and the buttons to move a card earlier or
// later or take it out; how many imports copy, when the whole queue should be done, and how many detected cards
// still wait for their settings. Takes no room while nothing waits.
class QueuePanel : public Panel {
  Q_OBJECT

 public:
  QueuePanel(ImportsModel& imports, const CardsModel& cards, ImportScreenServices& services, QWidget* parent = nullptr);

  void refresh();
  // How many rows are made at most; a longer queue scrolls through them.
  static constexpr int shownRows = 12;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Row;
  struct Queued {
    QUuid id;
    QString title;
    qint64 bytes = 0;
  };
  // Fills the rows from the queued card at the scroll bar's place.
  void fillRows();

  ImportsModel& imports_;
  const CardsModel& cards_;
  ImportScreenServices& services_;
  QLabel* counts_;
  QLabel* finish_;
  QList<Queued> queued_;
  QWidget* rowArea_;
  QVBoxLayout* rowColumn_;
  QScrollBar* scroll_;
  QList<Row*> rows_;
  QLabel* othersWaiting_;
};
