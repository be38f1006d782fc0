/*
 * Recognises team links among the texts handed to the application and passes them on. A text is
 * trimmed, checked by the invitation parser and stored with the team controller, then the settings
 * are opened.
 */
#include "app/screens/team/team_link_opener.h"

#include "app/settings/settings_section.h"
#include "app/state/settings_writer.h"
#include "app/team/team_controller.h"
#include "core/team/team_invitation.h"

#include <QSettings>
#include <QUrl>

TeamLinkOpener::TeamLinkOpener(TeamController& team, std::function<void()> openSettings, QObject* parent)
    : QObject(parent), team_(team), openSettings_(std::move(openSettings)) {}

bool TeamLinkOpener::isTeamLink(const QString& url) {
  // A bare code is an invitation to the parser, not a link opened from outside; a bridge page carries one.
  if (!TeamInvitation::acceptedScheme(QUrl(url).scheme()) && !TeamInvitation::appLink(url)) return false;
  return TeamInvitation::parse(url).has_value() || TeamInvitation::parseConnection(url).has_value();
}

bool TeamLinkOpener::open(const QString& url) {
  const QString text = url.trimmed();
  if (!isTeamLink(text)) return false;
  team_.setPendingLink(text);
  // The link and the tab are handed over before the callback runs, since showing the team page is
  // what makes it look for a waiting link.
  SettingsWriter::setInBackground(SettingsSections::tabKey, QStringLiteral("equipe"));
  if (openSettings_) openSettings_();
  return true;
}

bool TeamLinkOpener::openArguments(const QStringList& arguments) {
  for (const QString& a : arguments)
    if (open(a)) return true;
  return false;
}
