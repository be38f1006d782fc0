#pragma once

#include <QObject>
#include <QString>

#include <optional>

// The second copies still owed to the backup disk, as the activity list shows them: how many imports wait for theirs
// and why the last deferred copy stopped, if it did. Whoever makes those copies answers here. Main thread.
class OwedCopies : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  virtual int pending() const = 0;
  virtual std::optional<QString> problem() const = 0;

 signals:
  void changed();
};
