/*
 * Turns a request to open, share or unshare into a run of the privileged helper, and reads back
 * what the computer currently offers. A request passes through helperArguments, which refuses
 * unusable folders and names before any process starts; runAdmin then launches the helper and
 * turns its ending into an answer. The probes are separate: one tries a TCP connection, one looks
 * up the account, and one has testparm print the configuration file for parseSharePoints. They
 * share nothing but options_, whose testRoot moves both the helper run and the configuration file
 * together. No result is cached, so each call asks the system again.
 */
#include "app/linking/samba_sharing.h"

#include "platform/child_process.h"
#include "platform/tool_launch_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// pkexec's answers when nobody was authorised: the dialog dismissed (126, the user's own choice, said by nothing) or
// no authorisation to be had (127: no agent to ask, an account not allowed, or pkexec's own failure).
constexpr int kDismissed = 126;
constexpr int kNotAuthorised = 127;
// Long enough for the administrator to type the password; the helper itself takes a few seconds.
constexpr double kAdminTimeout = 600;

bool hasControl(const QString& text) {
  return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// Returns the refusal text, or nothing when the folder is usable. An empty folder already fails
// the leading slash test, so back() further down never sees an empty string.
std::optional<QString> folderProblem(const QString& folder) {
  if (hasControl(folder)) return QStringLiteral("dossier refusé (caractère de contrôle) : %1").arg(folder);
  if (!folder.startsWith(QLatin1Char('/')))
    return QStringLiteral("dossier refusé (chemin non absolu) : %1").arg(folder);
  if (folder == QLatin1String("/")) return QStringLiteral("le dossier racine ne se partage pas");
  // Samba expands % sequences inside configuration values, so such a path could come to mean
  // another folder.
  if (folder.contains(QLatin1Char('%'))) return QStringLiteral("dossier refusé (« % » interdit) : %1").arg(folder);
  // A trailing backslash continues a line in Samba's configuration, and parseSharePoints trims the
  // value it reads, so neither ending would come back as it was given.
  if (folder.back().isSpace() || folder.endsWith(QLatin1Char('\\')))
    return QStringLiteral("dossier refusé (fin de nom) : %1").arg(folder);
  return std::nullopt;
}

}  // namespace

QString SambaSharing::account() { return QStringLiteral("vantelstudio"); }

SambaSharing::Options SambaSharing::defaults() {
  Options options;
  // applicationDirPath() needs an application object; without one, the folder comes from the
  // running executable's link with its last element cut off. With the program in /opt/x/bin, the
  // helper is /opt/x/share/vantel-studio/scripts/vantel-partage.
  const QString bin =
      QCoreApplication::instance()
          ? QCoreApplication::applicationDirPath()
          : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section(QLatin1Char('/'), 0, -2);
  options.helper = QDir::cleanPath(bin + QStringLiteral("/../share/vantel-studio/scripts/vantel-partage"));
  options.testRoot = qEnvironmentVariable("VANTEL_TEST_SAMBA_ROOT");
  return options;
}

SambaSharing::SambaSharing(Options options) : options_(std::move(options)) {}

// The empty name must be refused first, because front() and back() are called on it later.
std::optional<QString> SambaSharing::shareNameProblem(const QString& name) {
  if (name.isEmpty()) return QStringLiteral("nom de partage vide");
  if (hasControl(name)) return QStringLiteral("nom de partage refusé (caractère de contrôle) : %1").arg(name);
  for (const QChar c : {u'[', u']', u'%', u'/'})
    if (name.contains(c))
      return QStringLiteral("nom de partage refusé (« [ », « ] », « % » et « / » interdits) : %1").arg(name);
  if (name.front().isSpace() || name.back().isSpace())
    return QStringLiteral("nom de partage refusé (espace au bord) : %1").arg(name);
  if (name.endsWith(QLatin1Char('$'))) return QStringLiteral("nom de partage refusé (« $ » final) : %1").arg(name);
  // The limit counts UTF-8 bytes, not characters: 240 letters "a" pass, while 121 letters "é" make
  // 242 bytes and are refused.
  if (name.toUtf8().size() > 240) return QStringLiteral("nom de partage trop long : %1").arg(name);
  // These names open Samba's own sections, not a share.
  for (const char* reserved : {"global", "homes", "printers", "ipc"})
    if (name.compare(QLatin1String(reserved), Qt::CaseInsensitive) == 0)
      return QStringLiteral("nom de partage réservé : %1").arg(name);
  return std::nullopt;
}

// An open request may carry shares too and goes on to the loop below; a share request needs at
// least one; an unshare returns at once and ignores the list. Opening with exchange /srv/x and the
// share (/srv/a, A) gives: open --exchange /srv/x --share /srv/a A. Each value is an argument of
// its own, so spaces need no quoting.
std::optional<QStringList> SambaSharing::helperArguments(const LinkSystem::AdminRequest& request, QString* error) {
  using Kind = LinkSystem::AdminRequest::Kind;
  const auto refuse = [&](const QString& why) -> std::optional<QStringList> {
    if (error) *error = why;
    return std::nullopt;
  };
  QStringList args;
  switch (request.kind) {
    case Kind::open:
      args << QStringLiteral("open");
      if (request.exchange) {
        if (auto problem = folderProblem(*request.exchange)) return refuse(*problem);
        args << QStringLiteral("--exchange") << *request.exchange;
      }
      break;
    case Kind::share:
      if (request.shares.isEmpty()) return refuse(QStringLiteral("aucun dossier à partager"));
      args << QStringLiteral("share");
      break;
    case Kind::unshare:
      if (auto problem = shareNameProblem(request.name)) return refuse(*problem);
      return QStringList{QStringLiteral("unshare"), request.name};
  }
  for (const auto& [folder, name] : request.shares) {
    if (auto problem = folderProblem(folder)) return refuse(*problem);
    if (auto problem = shareNameProblem(name)) return refuse(*problem);
    args << QStringLiteral("--share") << folder << name;
  }
  return args;
}

// The answer has three forms: absent for success, an empty string when the user dismissed the
// dialog, and otherwise a text to show. Callers must keep absent and empty apart.
std::optional<QString> SambaSharing::runAdmin(const LinkSystem::AdminRequest& request) const {
  QString error;
  const std::optional<QStringList> args = helperArguments(request, &error);
  if (!args) return error;
  const bool direct = !options_.testRoot.isEmpty();
  const QString program = direct ? options_.helper : options_.pkexec;
  const QStringList argv = direct ? *args : QStringList{options_.helper} + *args;
  ChildProcess::Options childOptions;
  childOptions.errorOutput = ChildProcess::ErrorOutput::merged;
  childOptions.writableInput = true;
  if (direct) {
    // The helper takes its configuration folder from there; without it, it would write the system's.
    QMap<QString, QString> environment;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    const QStringList names = system.keys();
    for (const QString& name : names) environment.insert(name, system.value(name));
    // Inserted after the copy, so it replaces any inherited value and the helper uses the same
    // folder as configFile().
    environment.insert(QStringLiteral("VANTEL_TEST_SAMBA_ROOT"), options_.testRoot);
    childOptions.environment = environment;
  }
  // The code only ever travels on this pipe.
  if (request.kind == LinkSystem::AdminRequest::Kind::open) childOptions.input = request.code.toUtf8() + '\n';
  childOptions.outputLimit = adminOutputLimit;
  try {
    const ChildProcess::Result r = ChildProcess::run(program, argv, childOptions, kAdminTimeout, 3);
    // The cut and the timeout are tested before the exit status, so a stopped helper is reported
    // by the reason it was stopped.
    if (r.outputCut) return QStringLiteral("l'outil de partage a écrit bien plus qu'une réponse : il a été arrêté");
    if (r.timedOut) return QStringLiteral("l'administrateur n'a pas répondu à temps");
    const bool exited = !r.exit.signalled;
    if (exited && r.exit.number == 0) return std::nullopt;
    // 126 and 127 carry pkexec's meaning only when pkexec was the program run; in a direct run
    // they are ordinary failures, reported with the helper's output.
    if (!direct && exited && r.exit.number == kDismissed) return QString();
    if (!direct && exited && r.exit.number == kNotAuthorised)
      return QStringLiteral(
          "l'autorisation de l'administrateur n'a pas pu être obtenue (aucun agent pour demander son "
          "mot de passe, ou compte non autorisé)");
    const QString text = QString::fromUtf8(r.output).trimmed();
    return text.isEmpty() ? QStringLiteral("erreur inconnue") : text;
  } catch (const ToolLaunchError&) {
    return direct ? QStringLiteral("l'outil de partage est introuvable")
                  : QStringLiteral("pkexec est introuvable : impossible de demander le mot de passe administrateur");
  }
}

bool SambaSharing::smbOpen() const {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(options_.smbPort);
  // inet_pton takes numeric IPv4 only: a host name such as "localhost" gives false without a
  // connection attempt.
  bool open = ::inet_pton(AF_INET, options_.smbHost.toLatin1().constData(), &address.sin_addr) == 1;
  if (open && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    open = errno == EINPROGRESS;
    if (open) {
      pollfd p{fd, POLLOUT, 0};
      int error = 0;
      socklen_t length = sizeof error;
      // Writable only means the attempt has ended; SO_ERROR tells a connection from a refusal. The
      // wait is at most one second.
      open = ::poll(&p, 1, 1000) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
  }
  ::close(fd);
  return open;
}

bool SambaSharing::accountExists() const {
  try {
    // getent asks the system's configured account sources, not just /etc/passwd, and exits
    // non-zero for an unknown name.
    const ChildProcess::Result result =
        ChildProcess::run(QStringLiteral("/usr/bin/getent"), {QStringLiteral("passwd"), account()}, {}, 10, 2);
    return !result.exit.signalled && result.exit.number == 0 && !result.output.trimmed().isEmpty();
  } catch (const ToolLaunchError&) {
    return false;
  }
}

QString SambaSharing::configFile() const {
  const QString folder = options_.testRoot.isEmpty() ? QStringLiteral("/etc/samba") : options_.testRoot;
  return folder + QStringLiteral("/vantel-studio.conf");
}

QList<QPair<QString, QString>> SambaSharing::sharePoints() const {
  // Only the shares the helper wrote: the system's own are none of the crew's business.
  if (!QFileInfo::exists(configFile())) return {};
  try {
    const ChildProcess::Result result =
        ChildProcess::run(QStringLiteral("/usr/bin/testparm"), {QStringLiteral("-s"), configFile()}, {}, 20, 2);
    return parseSharePoints(QString::fromUtf8(result.output));
  } catch (const ToolLaunchError&) {
    return {};
  }
}

// Pairs come out as (name, folder), the reverse of the (folder, name) order in a request's shares.
// The lines "[Films]" and then an indented "path = /srv/films" give (Films, /srv/films).
QList<QPair<QString, QString>> SambaSharing::parseSharePoints(const QString& testparmOutput) {
  QList<QPair<QString, QString>> shares;
  std::optional<QString> pending;
  for (const QString& line : testparmOutput.split(QLatin1Char('\n'))) {
    if (line.startsWith(QLatin1Char('['))) {
      // Forgetting the previous section here keeps a section without a path from lending its name
      // to the next one.
      pending.reset();
      if (!line.endsWith(QLatin1Char(']'))) continue;
      const QString name = line.mid(1, line.size() - 2);
      static const QStringList systems = {QStringLiteral("global"), QStringLiteral("homes"), QStringLiteral("printers"),
                                          QStringLiteral("print$")};
      if (!systems.contains(name, Qt::CaseInsensitive)) pending = name;
      continue;
    }
    if (!pending || line.isEmpty() || !line.front().isSpace()) continue;
    const QString setting = line.trimmed();
    // Only the first equals sign separates, so "path = /srv/a=b" keeps the folder /srv/a=b whole.
    const qsizetype equals = setting.indexOf(QLatin1Char('='));
    if (equals < 0 || setting.left(equals).trimmed() != QLatin1String("path")) continue;
    // testparm writes each value as it stands, so the folder is the rest of the line.
    shares.append({*pending, setting.mid(equals + 1).trimmed()});
    pending.reset();
  }
  return shares;
}
