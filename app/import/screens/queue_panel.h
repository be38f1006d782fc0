#pragma once

#include "app/shell/panel.h"

#include <QList>
#include <QUuid>

class CardsModel;
class ImportsModel;
class ImportScreenServices;
class QLabel;

// The cards waiting for a copy slot, in queue order, with their size and the buttons to move a card earlier or
// later or take it out; how many imports copy, when the whole queue should be done, and how many detected cards
// still wait for their settings. Takes no room while nothing waits.
class QueuePanel : public Panel {
  Q_OBJECT

 public:
  QueuePanel(ImportsModel& imports, const CardsModel& cards, ImportScreenServices& services, QWidget* parent = nullptr);

  void refresh();

 private:
  class Row;

  ImportsModel& imports_;
  const CardsModel& cards_;
  ImportScreenServices& services_;
  QLabel* counts_;
  QLabel* finish_;
  QList<Row*> rows_;
  QLabel* othersWaiting_;
};
