// vantel-annuaire: the team directory on its own, for a machine that stays on (a server of the office).

#include "core/team/team_home_listener.h"
#include "core/team/team_home_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

// Flushed at each line because stdout to a pipe is block-buffered: without it, a parent process
// such as the tests' Daemon would wait for the pin and port lines while they sat in the buffer.
void say(FILE* to, const QString& text) {
  std::fputs((text + QLatin1Char('\n')).toUtf8().constData(), to);
  std::fflush(to);
}

}  // namespace

int main(int argc, char** argv) {
  // Blocked before any thread starts, so every thread leaves SIGTERM and SIGINT to the signalfd below.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  // A stop signal that comes during start-up stays pending and is read from the signalfd once the
  // loop runs, so the shutdown below still takes place.
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);

  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("vantel-annuaire"));
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("L'annuaire d'équipe de Vantel Studio, en TLS sur un port."));
  parser.addHelpOption();
  const QCommandLineOption folderOption(QStringList{QStringLiteral("d"), QStringLiteral("dossier")},
                                        QStringLiteral("Dossier des données de l'annuaire."), QStringLiteral("dossier"),
                                        QStringLiteral("/var/lib/vantel-annuaire"));
  const QCommandLineOption portOption(QStringList{QStringLiteral("p"), QStringLiteral("port")},
                                      QStringLiteral("Port TCP (0 : un port libre)."), QStringLiteral("port"),
                                      QStringLiteral("8791"));
  const QCommandLineOption codeOption(QStringList{QStringLiteral("c"), QStringLiteral("code")},
                                      QStringLiteral("Écrit un nouveau code d'installation et s'arrête."));
  parser.addOptions({folderOption, portOption, codeOption});
  parser.process(app);

  const QString folder = QDir(parser.value(folderOption)).absolutePath();
  bool portOk = false;
  const uint port = parser.value(portOption).toUInt(&portOk);
  // "abc" or "-1" fails in toUInt; 70000 parses, and without the range check the cast to quint16
  // further down would turn it into 4464.
  if (!portOk || port > 65535) {
    say(stderr, QStringLiteral("vantel-annuaire : port invalide « %1 ».").arg(parser.value(portOption)));
    return 2;
  }

  // Declared before the listener, which is built on *server: on an early return, locals are
  // destroyed in reverse order, so the listener still goes first.
  std::unique_ptr<TeamHomeServer> server;
  try {
    server = std::make_unique<TeamHomeServer>(folder);
  } catch (const std::exception&) {
    say(stderr, QStringLiteral("vantel-annuaire : impossible d'ouvrir l'annuaire dans « %1 ».").arg(folder));
    return 1;
  }
  // Ends before any listener is made, so no port is opened; the port option has been checked by
  // then, though, and a bad one still returns 2.
  if (parser.isSet(codeOption)) {
    say(stdout, server->newInstallCode());
    return 0;
  }

  std::unique_ptr<TeamHomeListener> listener;
  quint16 bound = 0;
  try {
    TeamHomeListener::Limits limits;
    limits.log = [](const QString& text) { say(stderr, QStringLiteral("vantel-annuaire : ") + text); };
    listener = std::make_unique<TeamHomeListener>(*server, folder, limits);
  } catch (const std::exception&) {
    say(stderr,
        QStringLiteral("vantel-annuaire : impossible de lire ou de créer le certificat dans « %1/tls ».").arg(folder));
    return 1;
  }
  try {
    // With port 0 the number asked for says nothing, so the port printed below is the one start()
    // returns.
    bound = listener->start(quint16(port));
  } catch (const std::exception&) {
    say(stderr, QStringLiteral("vantel-annuaire : le port %1 n'est pas libre.").arg(port));
    return 1;
  }
  // The pin goes out before the port: Daemon::start in the tests stops reading as soon as it has a
  // port, and fails if it has no pin by then.
  say(stdout, QStringLiteral("Empreinte du certificat : %1").arg(listener->pin()));
  say(stdout, QStringLiteral("À l'écoute sur le port %1").arg(bound));

  // Non-blocking, so a wake-up with nothing to read returns from read() at once instead of
  // freezing the event loop.
  const int fd = ::signalfd(-1, &stops, SFD_CLOEXEC | SFD_NONBLOCK);
  if (fd < 0) {
    say(stderr, QStringLiteral("vantel-annuaire : impossible d'attendre les signaux d'arrêt."));
    return 1;
  }
  QSocketNotifier notifier(fd, QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &app, [fd] {
    signalfd_siginfo info{};
    if (::read(fd, &info, sizeof info) == ssize_t(sizeof info)) QCoreApplication::quit();
  });
  const int status = app.exec();
  // Same order as the early returns: the listener is stopped and destroyed while the server it was
  // given still exists.
  listener->stop();
  listener.reset();
  server.reset();
  ::close(fd);
  say(stdout, QStringLiteral("Annuaire arrêté."));
  return status;
}
