/*
 * Gives the tests their scratch folders, fixtures and child programs, with nearly all state kept
 * under the HOME that the test process was given. Folders and the bus configuration are made below
 * that home, while a second-disk folder lies outside it and is emptied by its own deleter. Child
 * programs pass through one private runner that turns a failed start into an empty result, which
 * the public wrappers then map to an exit code or an output. The private host takes another path:
 * it runs the current test again in new namespaces and hands back that run's exit code.
 */
#include "tests/support/test_support.h"

#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUuid>

#include <random>
#include <stdexcept>

#include <ftw.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantel::test {

QString tempHome() { return qEnvironmentVariable("HOME"); }

namespace {

// The file is made on the first call and reused as long as it exists in the home. With a temporary
// folder of /tmp/h/tmp, the listen line becomes unix:dir=/tmp/h/tmp, so the bus puts its socket
// there. Both callers have their own fallback for an empty result.
std::optional<QString> sessionBusConfig() {
  const QString config = tempHome() + QStringLiteral("/session-bus.conf");
  if (!QFileInfo::exists(config)) {
    QFile stock(QStringLiteral("/usr/share/dbus-1/session.conf"));
    if (!stock.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray text = stock.readAll();
    const QByteArray listen = "<listen>unix:tmpdir=/tmp</listen>";
    // Without this check, a stock file worded otherwise would pass through the replacement
    // unchanged and the socket would still go to the stock place.
    if (!text.contains(listen)) return std::nullopt;
    text.replace(listen, "<listen>unix:dir=" + QFile::encodeName(QDir::tempPath()) + "</listen>");
    // Relative folders are read from the configuration's own folder.
    text.replace("<includedir>session.d</includedir>", "<includedir>/usr/share/dbus-1/session.d</includedir>");
    if (!writeFile(config, text)) return std::nullopt;
  }
  return config;
}

}  // namespace

QStringList sessionBusArgs() {
  const std::optional<QString> config = sessionBusConfig();
  return {config ? QStringLiteral("--config-file=") + *config : QStringLiteral("--session")};
}

// The fallback is an empty list, not --session as above: the program started then picks its own
// default configuration.
QStringList runSessionArgs() {
  const std::optional<QString> config = sessionBusConfig();
  return config ? QStringList{QStringLiteral("--config-file=") + *config} : QStringList{};
}

// Each call gives a new folder, named by the prefix and 12 hexadecimal digits of a fresh UUID.
// Nothing here removes it; it lasts as long as the home.
QString makeTempDir(const QString& prefix) {
  const QString path = tempHome() + QStringLiteral("/") + prefix + QStringLiteral("-") +
                       QUuid::createUuid().toString(QUuid::Id128).left(12);
  QDir().mkpath(path);
  return path;
}

namespace {

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
  ::remove(path);
  // Zero keeps nftw walking when an entry could not be removed; any other value would end the walk
  // there.
  return 0;
}

}  // namespace

// The walk hands each path on as the raw bytes the disk holds, so names that do not decode to a
// QString can be removed too. Contents go before their folder, links are not followed, and other
// mounts are not entered.
void RemovedByBytes::operator()(QTemporaryDir* dir) const {
  // Auto-removal is turned off first, so that the destructor does not try a removal of its own
  // after the walk.
  dir->setAutoRemove(false);
  ::nftw(QFile::encodeName(dir->path()).constData(), removeEntry, 32, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
  delete dir;
}

OtherDisk otherDisk() {
  OtherDisk dir(new QTemporaryDir(QStringLiteral("/dev/shm/vantel-XXXXXX")));
  if (!dir->isValid()) throw std::runtime_error("no /dev/shm for the second disk");
  return dir;
}

QString binDir() {
  const QString fromEnv = qEnvironmentVariable("VANTEL_BIN_DIR");
  return fromEnv.isEmpty() ? QStringLiteral(VANTEL_BIN_DIR_DEFAULT) : fromEnv;
}

QString sourceDir() {
  const QString fromEnv = qEnvironmentVariable("VANTEL_SOURCE_DIR");
  return fromEnv.isEmpty() ? QStringLiteral(VANTEL_SOURCE_DIR_DEFAULT) : fromEnv;
}

// A folder given by the environment is used as it is and `name` is then ignored. Otherwise, with
// programs in /b/bin and the name "shots", the result is /b/shots.
QString screenshotsFolder(const QString& name) {
  const QString asked = qEnvironmentVariable("VANTEL_SHOTS_DIR");
  return !asked.isEmpty() ? asked : QDir::cleanPath(binDir() + QStringLiteral("/../") + name);
}

bool isRoot() { return ::geteuid() == 0; }

// The kernel writes the caught signals as a hexadecimal mask where signal n is bit n - 1: SIGTERM,
// 15, is bit 14, or 4000. A process that has gone gives an empty status, hence false.
bool catchesSignal(qint64 pid, int signal) {
  const QByteArray status = readFile(QStringLiteral("/proc/%1/status").arg(pid));
  for (const QByteArray& line : status.split('\n')) {
    if (!line.startsWith("SigCgt:")) continue;
    bool ok = false;
    const quint64 mask = line.mid(7).trimmed().toULongLong(&ok, 16);
    // The range check must come before the shift, which is undefined for a count below 0 or above
    // 63.
    return ok && signal >= 1 && signal <= 64 && (mask >> (signal - 1) & 1u);
  }
  return false;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return f.write(bytes) == bytes.size();
}

// An empty result means either an empty file or one that could not be opened.
QByteArray readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// The same seed and size give the same bytes, and a shorter file is the start of a longer one with
// the same seed. A size of 5 MiB is written as one block of 4 MiB, then 1 MiB of the next.
void writeRandomFile(const QString& path, qint64 size, quint64 seed) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write fixture");
  std::mt19937_64 random(seed);
  QByteArray block(qint64(4) << 20, Qt::Uninitialized);
  for (qint64 left = size; left > 0;) {
    auto* words = reinterpret_cast<quint64*>(block.data());
    for (qsizetype i = 0; i < block.size() / 8; ++i) words[i] = random();
    const qint64 n = qMin<qint64>(left, block.size());
    if (f.write(block.constData(), n) != n) throw std::runtime_error("cannot write fixture");
    left -= n;
  }
}

namespace {

// Through the application's own spawner rather than QProcess: QProcess starts its children with vfork semantics,
// which ThreadSanitizer cannot follow (the child runs on the parent's thread state and leaves it broken).
std::optional<ChildProcess::Result> run(const QString& program, const QStringList& args,
                                        ChildProcess::ErrorOutput errors, int timeoutMs) {
  // A name without a slash is looked up in PATH; one with a slash is taken as a path.
  const QString path = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
  if (path.isEmpty()) return std::nullopt;
  try {
    return ChildProcess::run(path, args, {errors, false, std::nullopt}, timeoutMs / 1000.0, 5);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

int runProgram(const QString& program, const QStringList& args, QByteArray* out, int timeoutMs) {
  const auto result = run(program, args, ChildProcess::ErrorOutput::merged, timeoutMs);
  if (!result) return -1;
  // The output is handed over before the exit is judged, so a caller can show what a failed or
  // timed-out program printed. It stays untouched when the program did not start.
  if (out) *out = result->output;
  return result->timedOut || result->exit.signalled ? -1 : result->exit.number;
}

// An empty byte array means success with nothing printed; a timeout, a signal or a nonzero exit
// gives no value at all.
std::optional<QByteArray> standardOutputOf(const QString& program, const QStringList& args, int timeoutMs) {
  const auto result = run(program, args, ChildProcess::ErrorOutput::discarded, timeoutMs);
  if (!result || result->timedOut || result->exit != ChildProcess::Exit{false, 0}) return std::nullopt;
  return result->output;
}

bool insidePrivateHost() { return qEnvironmentVariable("VANTEL_PRIVATE_HOST") == QLatin1String("1"); }

// Needs the right to make namespaces and mounts, which root has. A setup step that fails ends the
// script with its own nonzero code, while -1 means no current test, a failed start, a timeout or
// an abnormal end. The test runs in the background so that the shell stays as first process, and
// `wait` passes on its exit code.
int runInPrivateHost(int timeoutMs) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (!test) return -1;
  const QString filter = QString::fromUtf8(test->test_suite_name()) + u'.' + QString::fromUtf8(test->name());
  const QString layers = makeTempDir(QStringLiteral("hote"));
  // The shell is the namespace's first process: it reaps what the test leaves orphaned, and its end ends them all.
  const QString script = QStringLiteral(
      "set -e\n"
      "ip link set lo up\n"
      "for d in etc home opt var/lib; do\n"
      "  mkdir -p \"$1/$d/haut\" \"$1/$d/travail\"\n"
      "  mount -t overlay overlay -o \"lowerdir=/$d,upperdir=$1/$d/haut,workdir=$1/$d/travail\" \"/$d\"\n"
      "done\n"
      "mount -t tmpfs tmpfs /run\n"
      // A checkout in a folder only its owner may enter (mktemp -d makes one) would keep the test's other users
      // from the programs it runs: here alone, each such folder above them is a tmpfs open to all, with its
      // entries bound back in place.
      "n=0; lines='\n'\n"
      "for p in \"$2\" \"$4/.\" \"$5/.\"; do\n"
      "  above=; d=$(dirname \"$p\")\n"
      "  while [ \"$d\" != / ] && [ \"$d\" != . ]; do above=\"$d\n$above\"; d=$(dirname \"$d\"); done\n"
      "  IFS=$lines; set -f; for a in $above; do unset IFS; set +f\n"
      "    [ -z \"$(find \"$a\" -maxdepth 0 -perm -o=x)\" ] || continue\n"
      "    n=$((n + 1)); kept=/run/fermes/$n; mkdir -p \"$kept\"\n"
      "    mount --rbind \"$a\" \"$kept\"\n"
      "    mount -t tmpfs -o mode=755 tmpfs \"$a\"\n"
      "    for e in \"$kept\"/* \"$kept\"/.[!.]* \"$kept\"/..?*; do\n"
      "      [ -e \"$e\" ] || [ -L \"$e\" ] || continue\n"
      "      t=\"$a/${e##*/}\"\n"
      "      if [ -L \"$e\" ]; then cp -P \"$e\" \"$t\"\n"
      "      elif [ -d \"$e\" ]; then mkdir \"$t\"; mount --rbind \"$e\" \"$t\"\n"
      "      else : > \"$t\"; mount --bind \"$e\" \"$t\"; fi\n"
      "    done\n"
      "  done; unset IFS; set +f\n"
      "done\n"
      "set +e\n"
      "VANTEL_PRIVATE_HOST=1 VANTEL_TEST_HOME_BASE=\"$1\" \"$2\" \"--gtest_filter=$3\" & test=$!\n"
      "wait $test\n");
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  // After the script, "sh" is $0; then $1 is the layers folder, $2 this program, $3 the filter, $4
  // the programs' folder and $5 the sources.
  child.start(QStringLiteral("/usr/bin/unshare"),
              {QStringLiteral("--mount"), QStringLiteral("--net"), QStringLiteral("--pid"), QStringLiteral("--fork"),
               QStringLiteral("--mount-proc"), QStringLiteral("--propagation"), QStringLiteral("private"),
               QStringLiteral("/bin/sh"), QStringLiteral("-c"), script, QStringLiteral("sh"), layers,
               QCoreApplication::applicationFilePath(), filter, binDir(), sourceDir()});
  if (!child.waitForStarted(10000)) return -1;
  if (!child.waitForFinished(timeoutMs)) {
    child.kill();
    child.waitForFinished(5000);
    return -1;
  }
  // The overlays' upper layers hold what the test wrote as root; they go with this process's home.
  return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

// The figure is a running total for the calling thread, so the delay over a stretch of code is the
// difference between two calls on that thread.
double runDelayMs() {
  // "<time on a processor> <time waiting for one> <slices>", in ns.
  const QList<QByteArray> fields = readFile(QStringLiteral("/proc/thread-self/schedstat")).split(' ');
  // A wait of 2000000 ns gives 2 ms. An unreadable file splits into a single empty field and gives
  // 0.
  return fields.size() >= 2 ? fields.at(1).trimmed().toDouble() / 1e6 : 0;
}

// The port is only probed, not held: the socket is closed before returning, so the caller should
// bind it soon. When no port is found the current test is marked failed and 0 is returned.
quint16 freeListenPort() {
  static std::mt19937 pick{std::random_device{}()};
  std::uniform_int_distribution<int> ports(20000, 32000);
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    sockaddr_in6 any{};
    any.sin6_family = AF_INET6;
    any.sin6_addr = in6addr_any;  // with v6only off: the IPv4 addresses too
    const quint16 port = quint16(ports(pick));
    any.sin6_port = htons(port);
    // This option has to be set before the bind; with it off, a port already taken on IPv4 makes
    // the bind fail as well.
    const int off = 0;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    const bool free = ::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) == 0;
    ::close(fd);
    if (free) return port;
  }
  ADD_FAILURE() << "no free port found";
  return 0;
}

}  // namespace vantel::test
