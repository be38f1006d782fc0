#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <variant>

class QWidget;
class TeamController;

// Saving the rescue sheet, in the one order that never voids the printed sheet in silence: the user chooses the
// file first; only then is a new rescue invitation registered (which voids the old sheet); then the PDF is drawn
// and written atomically, and opened. A failure after the registration is reported as such.
namespace RescueSheet {

struct Invitation {
  QUrl server;
  std::optional<QString> pin;
  QString code;
};
// The registered invitation, or the French reason it could not be made.
using Registered = std::variant<Invitation, QString>;
// Registers a new rescue invitation and answers once, on the main thread.
using Register = std::function<void(std::function<void(const Registered&)> answer)>;
// Nothing when the sheet was written (or the user cancelled), else what the user must read.
using Done = std::function<void(const std::optional<QString>& problem)>;

inline const QString fileName = QStringLiteral("Vantel - feuille de secours.pdf");

// Opens the file chooser over `parent` and goes on from there; `open` shows the written file (the desktop's PDF
// viewer by default).
void save(QWidget* parent, const Register& registerRescue, const Done& done,
          const std::function<void(const QString&)>& open = {});
// The same with the team's own rescue invitation, registered and written by the controller once the file is chosen.
void save(QWidget* parent, TeamController& team, const Done& done,
          const std::function<void(const QString&)>& open = {});

}  // namespace RescueSheet
