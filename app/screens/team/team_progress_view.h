#pragma once

#include "core/team/team_library.h"

#include <QHash>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;

// How far this computer has shared its catalogue with the team, as the controller last counted it: the records
// and thumbnails sent, the time left for the thumbnails, what came from each other computer. Passive: its maker
// builds it anew for each new count.
class TeamProgressView : public QWidget {
  Q_OBJECT
 public:
  TeamProgressView(const TeamShareProgress& progress, const QHash<QString, QString>& names, QWidget* parent = nullptr);

  // A number of minutes as "2 min" or "1 h 08".
  static QString duration(int minutes);
  // The count text of a block: "250 / 1 000", then " ✓" when done or " · " and the time left.
  static QString countText(qint64 sent, qint64 total, const std::optional<QString>& left);
  static bool done(qint64 sent, qint64 total) { return total == 0 || sent >= total; }

 private:
  QWidget* bar(const QString& title, qint64 sent, qint64 total, const std::optional<QString>& left);
};
