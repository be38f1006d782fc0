#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Whether the computers of a shoot share one DaVinci Resolve library through the project server, in one of six
// states, and what the status view shows for each.
struct DaVinciLink {
  enum class Kind { unreachable, connected, notInstalled, notRunning, noServer, alone };
  enum class Light { ok, warn, off };
  enum class Button { download, openServer, check };

  // This computer's part in the shoot, as far as the server goes: the central computer, an editing station, or
  // one that shares no library (an archive station, or a computer working alone).
  enum class Role { central, monteur, alone };

  Kind kind = Kind::alone;
  QString host;     // unreachable, connected
  QString library;  // connected

  bool isConnected() const { return kind == Kind::connected; }

  // This computer's role in the shoot, whether a project server is installed here, the last probe's answer (none
  // before the first), the address the central computer published and the library's name.
  static DaVinciLink state(Role role, bool installed, std::optional<bool> reachable,
                           const std::optional<QString>& publishedHost, const QString& library);

  Light light() const;
  QString title() const;
  // The sentence under the diagram.
  QString line() const;
  QList<Button> buttons() const;
  // The link of the diagram: true, false, or none when there is no server to speak of.
  std::optional<bool> linkOk() const;

  friend bool operator==(const DaVinciLink&, const DaVinciLink&) = default;
};
