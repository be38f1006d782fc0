/*
 * Mounts SMB shares through GVfs, lists the network mounts already there, asks a host which shares
 * it offers and finds an IPv4 address of it that answers. A mount runs the GVfs tool, turns its
 * output into a status number, then waits for the share to show up in the mount table, since
 * callers need its path. MacLink::mountAnswered sorts the same numbers into success, refused code,
 * cancelled and other failures. Mounting, listing a host's shares and probing addresses all block,
 * which is why MacLink makes such calls inside Async::run.
 */
#include "app/linking/network_mounts.h"

#include "app/linking/mac_link.h"
#include "platform/child_process.h"
#include "platform/tool_launch_error.h"
#include "platform/volume_info.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <arpa/inet.h>
#include <fcntl.h>
#include <libsmbclient.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Read afresh on each call, which awaitShare relies on to see a new mount. A table that cannot be
// opened gives an empty list, the same as having no mounts.
QList<VolumeInfo> mountTable() {
  QFile f(QStringLiteral("/proc/self/mountinfo"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return VolumeInfo::parseMountTable(f.readAll());
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// A 2-second TCP connect, without any outside program.
bool answersOn(const QString& address, quint16 port, int timeoutMs) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  // Takes a numeric IPv4 address only: a host name fails here, so reachableIPv4 resolves it first.
  if (::inet_pton(AF_INET, address.toLatin1().constData(), &to.sin_addr) != 1) return false;
  // Non-blocking, so that connect returns at once and poll can bound the wait.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
    ok = true;
  } else if (errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int error = 0;
    socklen_t len = sizeof error;
    // A refused connection wakes poll too, so SO_ERROR has to tell success from failure. A timeout
    // or an interrupted poll counts as no answer.
    ok = ::poll(&p, 1, timeoutMs) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
  }
  ::close(fd);
  return ok;
}

// libsmbclient asks for the credentials through this; the code travels in the context, never in a process.
struct Credentials {
  QByteArray user;
  QByteArray password;
};

void copyOut(char* to, int size, const QByteArray& from) {
  if (size <= 0) return;
  // One byte is kept for the terminator: five characters into a buffer of four leave the first
  // three and '\0'.
  const int n = std::min<int>(size - 1, int(from.size()));
  std::memcpy(to, from.constData(), size_t(n));
  to[n] = '\0';
}

void giveCredentials(SMBCCTX* context, const char*, const char*, char* workgroup, int workgroupSize, char* user,
                     int userSize, char* password, int passwordSize) {
  const auto* c = static_cast<const Credentials*>(smbc_getOptionUserData(context));
  copyOut(workgroup, workgroupSize, QByteArrayLiteral("WORKGROUP"));
  copyOut(user, userSize, c ? c->user : QByteArray());
  copyOut(password, passwordSize, c ? c->password : QByteArray());
}

}  // namespace

NetworkMounts::NetworkMounts() : NetworkMounts(Options{}) {}

NetworkMounts::NetworkMounts(Options options) : options_(std::move(options)) {}

QString NetworkMounts::user() const { return options_.user.isEmpty() ? MacLink::account() : options_.user; }

QString NetworkMounts::mountUrl(const QString& user, const QString& address, const QString& share) {
  return QStringLiteral("smb://") + user + QLatin1Char('@') + address + QLatin1Char('/') +
         QString::fromLatin1(QUrl::toPercentEncoding(share));
}

// The text is read before the exit number because a share that is mounted already makes the tool
// fail, yet is usable. Of the results, 13 makes MacLink drop the code, 89 keeps it silent, and 5
// stands for any other failure.
int NetworkMounts::mountStatus(int exitNumber, const QByteArray& output) {
  const QString text = QString::fromUtf8(output);
  if (text.contains(QLatin1String("already mounted"), Qt::CaseInsensitive)) return 0;
  if (exitNumber == 0) return 0;
  // GVfs asks again after a refused password; the closed input then ends it without a word of why.
  if (text.count(QLatin1String("Authentication Required")) >= 2) return 13;
  for (const char* refused :
       {"Permission denied", "LOGON_FAILURE", "Logon failure", "Access denied", "ACCESS_DENIED", "Invalid password"})
    if (text.contains(QLatin1String(refused), Qt::CaseInsensitive)) return 13;
  // Tested after the refusals: output holding both "Permission denied" and "cancelled" gives 13,
  // so the code still counts as refused.
  if (text.contains(QLatin1String("cancel"), Qt::CaseInsensitive)) return 89;
  return 5;
}

LinkSystem::MountAnswer NetworkMounts::mount(const QString& address, const QString& share, const QString& code) const {
  LinkSystem::MountAnswer answer;
  ChildProcess::Options o;
  // mountStatus searches a single text, so errors must arrive in the same output as the prompts.
  o.errorOutput = ChildProcess::ErrorOutput::merged;
  o.writableInput = true;
  // Its prompts and errors read in English whatever the user's language.
  QMap<QString, QString> environment;
  // Starts from this process's whole environment, through which the tool finds the session bus
  // that GVfs works over; only the language is then replaced.
  const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
  for (const QString& key : own.keys()) environment.insert(key, own.value(key));
  environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
  environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("C"));
  o.environment = environment;
  // GVfs asks for the domain, then the password: both answered on standard input, then the input is closed so that
  // a second prompt after a refusal ends at once.
  o.input = QByteArrayLiteral("WORKGROUP\n") + code.toUtf8() + '\n';
  o.outputLimit = gioOutputLimit;
  ChildProcess::Result r;
  try {
    r = ChildProcess::run(options_.gio, {QStringLiteral("mount"), mountUrl(user(), address, share)}, o,
                          options_.mountTimeout, 3);
  } catch (const ToolLaunchError&) {
    answer.status = 2;  // GVfs is not installed
    return answer;
  }
  if (r.outputCut) {
    answer.status = 5;  // not GVfs's answer: whatever it was, no share came of it
    return answer;
  }
  if (r.timedOut) {
    // Neither a refusal nor a cancellation for MacLink: the stored code stays, and the number is
    // shown unless the attempt was silent.
    answer.status = 60;
    return answer;
  }
  const QByteArray& output = r.output;
  // A tool ended by a signal has no exit number of its own; -1 keeps it from passing for success.
  const int exitNumber = r.exit.signalled ? -1 : r.exit.number;
  answer.status = mountStatus(exitNumber, output);
  if (answer.status != 0) return answer;
  answer.mountPaths =
      awaitShare([] { return VolumeInfo::gvfsShares(mountTable()); }, address, share, options_.appearTimeout);
  // Mounted by GVfs but never shown in its folder: not a link this computer can use.
  if (answer.mountPaths.isEmpty()) answer.status = 5;
  return answer;
}

// Looks before it checks the deadline, so even a timeout of zero gets one look. An empty list
// means the time ran out. The address must be the one used in the mount URL, as it is compared
// with the host the mount records.
QStringList NetworkMounts::awaitShare(const std::function<QList<VolumeInfo>()>& shares, const QString& address,
                                      const QString& share, double timeoutSeconds) {
  QDeadlineTimer deadline(qint64(timeoutSeconds * 1000));
  for (;;) {
    QStringList paths;
    for (const VolumeInfo& m : shares())
      if (m.remountHost && sameName(*m.remountHost, address) && m.label && sameName(*m.label, share))
        paths.append(m.mountPoint);
    if (!paths.isEmpty() || deadline.hasExpired()) return paths;
    // Sleeps 100 ms at most and never much past the deadline: with 30 ms left it sleeps 30, and at
    // least 1 so that the loop does not spin.
    QThread::msleep(std::min<qint64>(100, std::max<qint64>(1, deadline.remainingTime())));
  }
}

QList<QPair<QString, QString>> NetworkMounts::sharesAmong(const QList<VolumeInfo>& mounts,
                                                          const QList<VolumeInfo>& gvfs) {
  QList<QPair<QString, QString>> out;
  for (const VolumeInfo& m : gvfs)
    if (m.label) out.append({m.mountPoint, *m.label});
  for (const VolumeInfo& m : mounts) {
    if (m.fsType != QLatin1String("cifs") && m.fsType != QLatin1String("smb3")) continue;
    // Kernel mounts carry the share in their source: "//host/Rushes" gives "Rushes". A source
    // ending in a slash gives nothing and is skipped.
    const QString share = m.source.section(QLatin1Char('/'), -1);
    if (!share.isEmpty()) out.append({m.mountPoint, share});
  }
  return out;
}

QList<QPair<QString, QString>> NetworkMounts::networkMounts() const {
  // Both lists come from one reading of the table, so they describe the same moment.
  const QList<VolumeInfo> mounts = mountTable();
  return sharesAmong(mounts, VolumeInfo::gvfsShares(mounts));
}

// No value means the host could not be listed, and listRemote then keeps the shares it knew. An
// empty list is a real answer and replaces them.
std::optional<QStringList> NetworkMounts::remoteShares(const QString& host, const QString& code) const {
  // Contexts are separate, but the library's global set-up is not safe to race.
  static std::mutex lock;
  std::lock_guard guard(lock);
  // The context holds only a pointer to this local, so it must outlive every call made through the
  // context.
  Credentials credentials{user().toUtf8(), code.toUtf8()};
  SMBCCTX* context = smbc_new_context();
  if (!context) return std::nullopt;
  smbc_setOptionUserData(context, &credentials);
  smbc_setFunctionAuthDataWithContext(context, giveCredentials);
  // Without this a refused login could be retried anonymously, and the listing would no longer
  // show that the code was accepted.
  smbc_setOptionNoAutoAnonymousLogin(context, true);
  smbc_setOptionUseKerberos(context, false);
  smbc_setOptionFallbackAfterKerberos(context, true);
  // In milliseconds. The lock is held meanwhile, so a slow host delays other listings.
  smbc_setTimeout(context, 5000);
  if (options_.smbPort != 445) smbc_setPort(context, options_.smbPort);
  std::optional<QStringList> shares;
  if (smbc_init_context(context)) {
    const QByteArray url = (QStringLiteral("smb://") + host + QLatin1Char('/')).toUtf8();
    if (SMBCFILE* dir = smbc_getFunctionOpendir(context)(context, url.constData())) {
      // Set as soon as the host opens its listing, so a host without any disk share gives an empty
      // list rather than no answer.
      shares = QStringList();
      while (const smbc_dirent* entry = smbc_getFunctionReaddir(context)(context, dir)) {
        // The name is a flexible array: read up to its end, not as a one-character array.
        const QString name = QString::fromUtf8(static_cast<const char*>(entry->name));
        if (entry->smbc_type == SMBC_FILE_SHARE && MacLink::isDiskShareName(name)) shares->append(name);
      }
      smbc_getFunctionClosedir(context)(context, dir);
    }
  }
  smbc_setOptionUserData(context, nullptr);
  // The 1 frees the context even if something in it is still in use.
  smbc_free_context(context, 1);
  return shares;
}

// Loopback addresses would lead back to this computer. The resolver's order is kept, and
// reachableIPv4 tries the addresses in that order.
QStringList NetworkMounts::distinctIPv4(const QStringList& resolved) {
  QStringList out;
  for (const QString& a : resolved)
    if (!a.startsWith(QLatin1String("127.")) && !out.contains(a)) out.append(a);
  return out;
}

QStringList NetworkMounts::ipv4s(const QString& host) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Without a socket type the resolver would return each address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found) != 0 || !found) return {};
  QStringList resolved;
  for (const addrinfo* a = found; a; a = a->ai_next) {
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
    if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) resolved.append(QString::fromLatin1(text));
  }
  ::freeaddrinfo(found);
  return distinctIPv4(resolved);
}

// Addresses are tried one by one, each silent one costing up to the connect timeout. A name that
// does not resolve also gives no value, and connectTo then uses the host name itself.
std::optional<QString> NetworkMounts::reachableIPv4(const QString& host) const {
  for (const QString& address : ipv4s(host))
    if (answersOn(address, options_.smbPort, options_.connectTimeoutMs)) return address;
  return std::nullopt;
}
