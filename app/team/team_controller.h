#pragma once

#include <QObject>

// This computer's membership of the remote team. Main thread only.
class TeamController : public QObject {
  Q_OBJECT

 public:
  explicit TeamController(QObject* parent = nullptr);
  ~TeamController() override;
};
