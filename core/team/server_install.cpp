/*
 * Builds, as plain data, the ssh and scp command lines that install or remove the server, and
 * picks one value out of two texts: the installer's output and Tailscale's status. A Target trims
 * its fields when made and isValid checks them; steps and uninstallSteps then paste them into
 * commands without checking again, so isValid has to come first. Both lists keep the same order,
 * each step needing the one before: make the remote folder, copy into it, run installer.sh from
 * it.
 */
#include "core/team/server_install.h"

#include "core/team/team_invitation.h"
#include "common/text_fold.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace ServerInstall {

namespace {

// Empty text passes, so a caller that requires a value tests for that itself.
bool onlyOf(const QString& text, QLatin1StringView allowed) {
  for (QChar c : text)
    if (c.unicode() > 127 || !allowed.contains(c)) return false;
  return true;
}

// accept-new takes the key of an unknown host and refuses a changed one. ssh keeps the first value
// given for an option, so a caller that puts its own StrictHostKeyChecking in front overrides this
// one.
QStringList connectionOptions() {
  return {QStringLiteral("-o"), QStringLiteral("StrictHostKeyChecking=accept-new"), QStringLiteral("-o"),
          QStringLiteral("ConnectTimeout=15")};
}

QString login(const Target& t) { return t.user + QLatin1Char('@') + t.host; }

// scp reads "host:path" up to the first colon: an IPv6 address goes between brackets.
QString copyLogin(const Target& t) {
  const QString host = t.host.contains(QLatin1Char(':')) ? QLatin1Char('[') + t.host + QLatin1Char(']') : t.host;
  return t.user + QLatin1Char('@') + host;
}

// -S makes sudo read the password from its input, and the empty -p keeps its prompt out of the
// output. The trailing space separates it from the command that follows. Root gets no prefix, and
// the last step then leaves passwordOnInput false to match.
QString privilege(const Target& t) { return t.user == u"root" ? QString() : QStringLiteral("sudo -S -p '' "); }

// The folder name is spelled out here but comes from remoteDir in the copy and run steps: change
// both together. It is relative, so it lies in the login user's home. With -p, a second run
// accepts the folder already there.
Step makeFolder(const Target& t) {
  return {QStringLiteral("ssh"),
          connectionOptions() << login(t)
                              << QStringLiteral("mkdir -p vantel-serveur-installation && chmod 700 "
                                                "vantel-serveur-installation"),
          false};
}

}  // namespace

Target::Target(const QString& h, const QString& u, const QString& d)
    : host(TextFold::trimmedBlanks(h)),
      user(TextFold::trimmedBlanks(u)),
      domain(TextFold::trimmedBlanks(d).toLower()) {}

// These values end up unquoted in a shell command, so the lists leave out spaces, quotes and
// characters such as ; and $. A leading dash in host or user is refused because a tool could take
// it for an option. The domain may be empty, but otherwise needs a dot: "localhost" fails.
bool Target::isValid() const {
  static const QLatin1StringView hostChars("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-:");
  static const QLatin1StringView userChars("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-");
  static const QLatin1StringView domainChars("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-");
  if (host.isEmpty() || !onlyOf(host, hostChars) || host.startsWith(QLatin1Char('-'))) return false;
  if (user.isEmpty() || !onlyOf(user, userChars) || user.startsWith(QLatin1Char('-'))) return false;
  if (!domain.isEmpty() && (!onlyOf(domain, domainChars) || !domain.contains(QLatin1Char('.')))) return false;
  return true;
}

QString options(const Target& t) {
  return t.domain.isEmpty() ? QStringLiteral("--adresse ") + t.host : QStringLiteral("--domaine ") + t.domain;
}

QList<Step> steps(const Target& t, const QStringList& files) {
  const QString dest = copyLogin(t) + QLatin1Char(':') + QLatin1String(remoteDir) + QLatin1Char('/');
  return {makeFolder(t),
          {QStringLiteral("scp"), connectionOptions() << files << dest, false},
          {QStringLiteral("ssh"),
           connectionOptions() << login(t)
                               << privilege(t) + QStringLiteral("bash ") + QLatin1String(remoteDir) +
                                      QStringLiteral("/installer.sh ") + options(t),
           t.user != u"root"}};
}

QList<Step> uninstallSteps(const Target& t, const QString& installer) {
  const QString dest = copyLogin(t) + QLatin1Char(':') + QLatin1String(remoteDir) + QLatin1Char('/');
  return {makeFolder(t),
          {QStringLiteral("scp"), connectionOptions() << installer << dest, false},
          {QStringLiteral("ssh"),
           connectionOptions() << login(t)
                               << privilege(t) + QStringLiteral("bash ") + QLatin1String(remoteDir) +
                                      QStringLiteral("/installer.sh --desinstaller"),
           t.user != u"root"}};
}

std::optional<QString> parse(const QString& output) {
  static const QRegularExpression breaks(QStringLiteral("\r\n|[\n\r\v\f\u0085\u2028\u2029]"));
  for (const QString& line : output.split(breaks, Qt::SkipEmptyParts))
    if (TeamInvitation::parseConnection(line)) return line;
  return std::nullopt;
}

QString manualCommand(const QString& domain) {
  return domain.isEmpty() ? QStringLiteral("sudo bash installer.sh")
                          : QStringLiteral("sudo bash installer.sh --domaine ") + domain;
}

const QStringList& changes() {
  static const QStringList texts{
      QStringLiteral("Crée un service séparé « vantel-serveur » (son utilisateur, /opt/vantel-serveur, "
                     "/var/lib/vantel-serveur)."),
      QStringLiteral(
          "Port 8791 ; s'il est déjà pris, le suivant libre (8792… 8799). Le port choisi s'affiche à la fin."),
      QStringLiteral("Ouvre ce port dans le pare-feu du serveur (ufw) s'il est actif ; un autre pare-feu n'est jamais "
                     "modifié."),
      QStringLiteral("Installe curl et openssl s'ils manquent, et les bibliothèques du programme (Qt 6, OpenSSL, "
                     "SQLite) depuis la distribution."),
      QStringLiteral("Ne touche à aucun autre site, service ni base de données. S'arrête sans rien changer si aucun "
                     "port n'est libre.")};
  return texts;
}

}  // namespace ServerInstall

namespace TailscaleName {

std::optional<QString> dnsName(const QByteArray& statusJson) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(statusJson, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject top = doc.object();
  if (top.value(QLatin1String("BackendState")).toString() != u"Running" ||
      !top.value(QLatin1String("BackendState")).isString())
    return std::nullopt;
  const QJsonValue self = top.value(QLatin1String("Self"));
  if (!self.isObject() || !self.toObject().value(QLatin1String("DNSName")).isString()) return std::nullopt;
  // A fully qualified DNS name may end with the root dot: "Mon-PC.tail12.ts.net." loses it here,
  // passes the suffix test and is returned as "mon-pc.tail12.ts.net". With the dot left on, the
  // suffix would not match.
  QString name = self.toObject().value(QLatin1String("DNSName")).toString();
  while (name.endsWith(QLatin1Char('.'))) name.chop(1);
  // 253 characters is the longest a DNS name can be in text form.
  if (!name.endsWith(QLatin1String(suffix)) || name.size() > 253) return std::nullopt;
  for (QChar c : name)
    if (!(c.unicode() < 128 && (c.isLetterOrNumber() || c == u'-' || c == u'.'))) return std::nullopt;
  return name.toLower();
}

}  // namespace TailscaleName
