#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class TeamController;

// Catches the team links opened from outside the application (an invitation, a server connection): the link is left
// with the team controller for the set-up to take, and the settings window opens on the team page. Anything else is
// left alone.
class TeamLinkOpener : public QObject {
  Q_OBJECT

 public:
  TeamLinkOpener(TeamController& team, std::function<void()> openSettings, QObject* parent = nullptr);

  // True when the text was a team link and was taken.
  bool open(const QString& url);
  // The first team link among a start's arguments is taken; true when one was.
  bool openArguments(const QStringList& arguments);

  static bool isTeamLink(const QString& url);

 private:
  TeamController& team_;
  std::function<void()> openSettings_;
};
