// Ejecting as an account that is not root and has no udisks service to ask: the setuid umount is what is left, and its
// answer must be told as what it is, a busy disk as busy and a refusal as a refusal.
#include "platform/child_process.h"
#include "platform/disk_eject.h"
#include "platform/tests/loop_image.h"
#include "platform/volume_info.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <cstdio>
#include <cstdlib>
#include <grp.h>
#include <unistd.h>

using vantel::test::runProgram;

namespace {

constexpr uid_t kNobody = 65534;

bool ownMountNamespace() {
  return QFileInfo(QStringLiteral("/proc/self/ns/mnt")).symLinkTarget() !=
         QFileInfo(QStringLiteral("/proc/1/ns/mnt")).symLinkTarget();
}

QString deviceAt(const QString& mountPoint) {
  QFile table(QStringLiteral("/proc/self/mountinfo"));
  if (!table.open(QIODevice::ReadOnly)) return {};
  for (const VolumeInfo& m : VolumeInfo::parseMountTable(table.readAll()))
    if (m.mountPoint == mountPoint) return m.source;
  return {};
}

// /etc/fstab seen by this mount namespace only, with a "users" line for the disk when asked: the entry that lets an
// account that is not root unmount it with the setuid tool.
class OwnFstab {
 public:
  OwnFstab(const QString& device, const QString& mountPoint, bool usersMayUnmount)
      : file_(vantel::test::makeTempDir(QStringLiteral("fstab")) + QStringLiteral("/fstab")) {
    QByteArray lines = vantel::test::readFile(QStringLiteral("/etc/fstab"));
    if (usersMayUnmount)
      lines += "\n" + QFile::encodeName(device) + ' ' + QFile::encodeName(mountPoint) + " ext4 users,noauto 0 0\n";
    ok_ = vantel::test::writeFile(file_, lines) &&
          QFile::setPermissions(file_, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther) &&
          runProgram(QStringLiteral("mount"), {QStringLiteral("--bind"), file_, QStringLiteral("/etc/fstab")}) == 0;
  }
  ~OwnFstab() {
    if (ok_) runProgram(QStringLiteral("umount"), {QStringLiteral("/etc/fstab")});
  }
  bool ok() const { return ok_; }

 private:
  QString file_;
  bool ok_ = false;
};

// The ejection of that mount point run as "nobody", in a process of its own (this program again): "<reason> <text>",
// or "ejected".
QString ejectAsNobody(const QString& mountPoint) {
  QMap<QString, QString> environment;
  const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
  for (const QString& name : system.keys()) environment.insert(name, system.value(name));
  environment.insert(QStringLiteral("VANTEL_EJECT_AS_NOBODY"), mountPoint);
  environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
  const ChildProcess::Result out =
      ChildProcess::run(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_also_run_disabled_tests"),
                         QStringLiteral("--gtest_filter=DiskEjectAsNobody.DISABLED_Child")},
                        {ChildProcess::ErrorOutput::discarded, false, environment}, 120, 5);
  for (const QByteArray& line : out.output.split('\n'))
    if (line.startsWith("EJECT ")) return QString::fromUtf8(line.mid(6));
  return QStringLiteral("no answer: ") + QString::fromUtf8(out.output);
}

}  // namespace

// The child's side, started by the test below.
TEST(DiskEjectAsNobody, DISABLED_Child) {
  const QByteArray mountPoint = qgetenv("VANTEL_EJECT_AS_NOBODY");
  ASSERT_FALSE(mountPoint.isEmpty());
  ASSERT_EQ(::setgroups(0, nullptr), 0);
  ASSERT_EQ(::setresgid(kNobody, kNobody, kNobody), 0);
  ASSERT_EQ(::setresuid(kNobody, kNobody, kNobody), 0);
  QString answer = QStringLiteral("ejected");
  try {
    DiskEject::eject(QString::fromUtf8(mountPoint));
  } catch (const DiskEject::Error& e) {
    answer = QString::number(int(e.reason())) + QLatin1Char(' ') + e.description();
  }
  std::printf("EJECT %s\n", answer.toUtf8().constData());
  std::fflush(stdout);
}

TEST(DiskEjectAsNobody, TheReasonSaidIsTheReasonTheSystemGave) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "mounting a disk image needs root";
  if (!ownMountNamespace()) GTEST_SKIP() << "the disk's /etc/fstab line needs a mount namespace of this test's own";
  using Reason = DiskEject::Error::Reason;
  const auto said = [](Reason r, int code) {
    return QString::number(int(r)) + QLatin1Char(' ') + DiskEject::describe(code);
  };
  const struct {
    const char* what;
    bool usersMayUnmount;  // the disk's fstab line lets any account unmount it
    bool fileOpen;         // a program holds a file open on it
    QString answer;
    bool mountedAfter;
  } cases[] = {
      {"busy", true, true, said(Reason::busy, EBUSY), true},
      {"not permitted", false, false, said(Reason::notAllowed, EPERM), true},
      {"not permitted and busy", false, true, said(Reason::notAllowed, EPERM), true},
      {"unmounted", true, false, QStringLiteral("ejected"), false},
  };
  // Searchable by "nobody", which the setuid tool checks the mount point as.
  const QString base = QDir::tempPath() + QStringLiteral("/vantel-eject-XXXXXX");
  QByteArray made = QFile::encodeName(base);
  ASSERT_TRUE(::mkdtemp(made.data()));
  const QString folder = QFile::decodeName(made);
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                    QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString mountPoint = folder + QStringLiteral("/RUSHS");
    LoopImage image(mountPoint, QStringLiteral("RUSHS"));
    ASSERT_TRUE(image.ok());
    const QString device = deviceAt(mountPoint);
    ASSERT_FALSE(device.isEmpty());
    OwnFstab fstab(device, mountPoint, c.usersMayUnmount);
    ASSERT_TRUE(fstab.ok());
    QFile held(mountPoint + QStringLiteral("/A001.MOV"));
    if (c.fileOpen) {
      ASSERT_TRUE(held.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(ejectAsNobody(mountPoint).toStdString(), c.answer.toStdString());
    EXPECT_EQ(!deviceAt(mountPoint).isEmpty(), c.mountedAfter);
    held.close();
  }
  QDir(folder).removeRecursively();
}
