#include "app/disks/diskutil_controller.h"

#include "common/vantel_error.h"
#include "platform/fake_volume_source.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using vantel::test::makeTempDir;
using vantel::test::readFile;
using vantel::test::writeFile;

namespace {

const QString kUUID = QStringLiteral("6a0e2c4f-1b3d-4e5f-8a9b-0c1d2e3f4a5b");

// Disk tools that write their name and arguments to one log, a line per run, and end with the status given; devices
// that are files of the test's folder, and udev's UUID links beside them.
// What a call of the controller was refused with; empty when it went through.
QString refusalOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const VantelError& e) {
    return e.description();
  }
  return {};
}

class ToolBench {
 public:
  ToolBench() : dir_(QFileInfo(makeTempDir(QStringLiteral("outils"))).canonicalFilePath()) {
    QDir(dir_).mkpath(QStringLiteral("dev"));
    QDir(dir_).mkpath(QStringLiteral("by-uuid"));
  }

  QString devices() const { return dir_ + QStringLiteral("/dev/"); }
  // Lines of a case, "DEV-" standing for this bench's device folder.
  std::string named(QStringList lines) const {
    for (QString& line : lines) line.replace(QStringLiteral("DEV-"), devices());
    return lines.join(QLatin1Char('\n')).toStdString();
  }
  QString device(const QString& name) const {
    const QString path = devices() + name;
    writeFile(path, {});
    return path;
  }
  void link(const QString& uuid, const QString& device) const {
    QFile::link(device, dir_ + QStringLiteral("/by-uuid/") + uuid);
  }

  // lsblk lists the devices plugged in, one `NAME="…" UUID="…" FSTYPE="…"` line each.
  DiskutilController controller(bool udisksAnswers, const QStringList& plugged = {}) const {
    DiskutilController::Tools tools;
    const QString listing = dir_ + QStringLiteral("/lsblk.txt");
    writeFile(listing, plugged.join(QLatin1Char('\n')).toUtf8() + '\n');
    tools.lsblk = script(QStringLiteral("lsblk"), QStringLiteral("#!/bin/sh\ncat '%1'\n").arg(listing));
    tools.udisksctl = tool(QStringLiteral("udisksctl"), udisksAnswers ? 0 : 1);
    tools.umount = tool(QStringLiteral("umount"), 0);
    tools.mount = tool(QStringLiteral("mount"), 0);
    tools.uuidLinks = dir_ + QStringLiteral("/by-uuid");
    return DiskutilController(tools);
  }

  QStringList calls() const {
    QStringList lines = QString::fromUtf8(readFile(dir_ + QStringLiteral("/appels.log"))).split(QLatin1Char('\n'));
    lines.removeAll(QString());
    return lines;
  }

 private:
  QString tool(const QString& name, int status) const {
    const QString log = dir_ + QStringLiteral("/appels.log");
    return script(name,
                  QStringLiteral("#!/bin/sh\nprintf '%s' '%1' >> '%2'\nfor a in \"$@\"; do printf ' %s' \"$a\" >> "
                                 "'%2'; done\necho >> '%2'\nexit %3\n")
                      .arg(name, log, QString::number(status)));
  }
  QString script(const QString& name, const QString& text) const {
    const QString path = dir_ + QLatin1Char('/') + name;
    writeFile(path, text.toUtf8());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
  }

  QString dir_;
};

struct Mount {
  QString root;
  QString device;  // a name under the bench's dev folder
  QString uuid;
};

QString cloneRefusal(const QString& others, const QString& soThat) {
  return others + QStringLiteral(" porte le même identifiant (un disque cloné ?). Débranche l'un des deux pour que ") +
         soThat + QLatin1Char('.');
}

// Sleeping a disk unmounts the very device the mount table shows with its UUID, never the one udev's link happens
// to name; a UUID two devices have mounted is refused, with no tool run, and a UUID nothing mounts as well.
TEST(DiskutilController, UnmountsTheDeviceMountedWithTheUUIDAndRefusesAClone) {
  struct Case {
    const char* what;
    QList<Mount> mounts;
    bool udisksAnswers;
    QStringList calls;  // "DEV-" stands for the bench's dev folder
    QString refusal;
  };
  const QString sleeps = QStringLiteral("la mise en veille démonte le bon disque");
  const QList<Case> cases{
      {"one disk, its unmounted clone linked",
       {{"/m/A", "sdb1", kUUID}},
       true,
       {"udisksctl unmount --no-user-interaction -b DEV-sdb1"},
       {}},
      {"without the udisks service, the disk's own mount point",
       {{"/m/B", "sdc1", QStringLiteral("9f8e7d6c-0000-4000-8000-000000000001")}, {"/m/A", "sdb1", kUUID}},
       false,
       {"udisksctl unmount --no-user-interaction -b DEV-sdb1", "umount -- /m/A"},
       {}},
      {"without the udisks service, the point shown rather than a hidden one",
       {{"/m/.A", "sdb1", kUUID}, {"/m/A", "sdb1", kUUID}},
       false,
       {"udisksctl unmount --no-user-interaction -b DEV-sdb1", "umount -- /m/A"},
       {}},
      {"one device mounted at two points is one disk",
       {{"/m/A", "sdb1", kUUID}, {"/m/A-bis", "sdb1", kUUID}},
       true,
       {"udisksctl unmount --no-user-interaction -b DEV-sdb1"},
       {}},
      {"a clone mounted beside",
       {{"/m/A", "sdb1", kUUID}, {"/m/A-clone", "sdd1", kUUID}},
       true,
       {},
       cloneRefusal(QStringLiteral("/m/A, /m/A-clone"), sleeps)},
      {"nothing mounted with that UUID",
       {{"/m/B", "sdc1", QStringLiteral("9f8e7d6c-0000-4000-8000-000000000001")}},
       true,
       {},
       QStringLiteral("umount a échoué (22)")},
  };
  for (const Case& c : cases) {
    ToolBench bench;
    bench.link(kUUID, bench.device(QStringLiteral("sde1")));
    InstalledFakeVolumes volumes;
    for (const Mount& m : c.mounts) volumes.plug(m.root, bench.device(m.device), m.uuid);
    DiskutilController controller = bench.controller(c.udisksAnswers);
    const QString refusal = refusalOf([&] { controller.unmount(kUUID); });
    EXPECT_EQ(bench.calls().join(QLatin1Char('\n')).toStdString(), bench.named(c.calls)) << c.what;
    EXPECT_EQ(refusal.toStdString(), c.refusal.toStdString()) << c.what;
  }
}

// Waking a disk mounts the device udev links to its UUID, unless another device of that UUID is mounted or plugged
// in: that one is its clone, udev's link may name either, and mounting the second would put two disks under one
// name. A file system laid over several devices (btrfs) is one disk.
TEST(DiskutilController, MountsTheLinkedDeviceUnlessAnotherOfItsUUIDIsMountedOrPlugged) {
  struct Case {
    const char* what;
    QList<Mount> mounts;
    QStringList plugged;  // lsblk's lines
    bool udisksAnswers;
    QStringList calls;
    QString refusal;
  };
  const QString wakes = QStringLiteral("le réveil monte le bon disque");
  const QString other = QStringLiteral("9f8e7d6c-0000-4000-8000-000000000001");
  const QStringList alone{R"(NAME="DEV-sdb1" UUID=")" + kUUID + R"(" FSTYPE="ext4")",
                          R"(NAME="DEV-sdc1" UUID=")" + other + R"(" FSTYPE="exfat")",
                          R"(NAME="DEV-sdc" UUID="" FSTYPE="")"};
  const QList<Case> cases{
      {"asleep", {}, alone, true, {"udisksctl mount --no-user-interaction -b DEV-sdb1"}, {}},
      {"asleep, without the udisks service",
       {},
       alone,
       false,
       {"udisksctl mount --no-user-interaction -b DEV-sdb1", "mount UUID=" + kUUID},
       {}},
      {"lsblk cannot tell", {}, {}, true, {"udisksctl mount --no-user-interaction -b DEV-sdb1"}, {}},
      {"its clone mounted",
       {{"/m/A-clone", "sdd1", kUUID}},
       alone,
       true,
       {},
       cloneRefusal(QStringLiteral("/m/A-clone"), wakes)},
      {"its clone plugged in unmounted",
       {},
       alone + QStringList{R"(NAME="DEV-sdd1" UUID=")" + kUUID + R"(" FSTYPE="ext4")"},
       true,
       {},
       cloneRefusal(QStringLiteral("DEV-sdb1, DEV-sdd1"), wakes)},
      {"one btrfs on two devices",
       {},
       {R"(NAME="DEV-sdb1" UUID=")" + kUUID + R"(" FSTYPE="btrfs")",
        R"(NAME="DEV-sdd1" UUID=")" + kUUID + R"(" FSTYPE="btrfs")"},
       true,
       {"udisksctl mount --no-user-interaction -b DEV-sdb1"},
       {}},
  };
  for (const Case& c : cases) {
    ToolBench bench;
    bench.link(kUUID, bench.device(QStringLiteral("sdb1")));
    bench.device(QStringLiteral("sdd1"));
    InstalledFakeVolumes volumes;
    for (const Mount& m : c.mounts) volumes.plug(m.root, bench.device(m.device), m.uuid);
    QStringList plugged = c.plugged;
    for (QString& line : plugged) line.replace(QStringLiteral("DEV-"), bench.devices());
    DiskutilController controller = bench.controller(c.udisksAnswers, plugged);
    const QString refusal = refusalOf([&] { controller.mount(kUUID); });
    EXPECT_EQ(bench.calls().join(QLatin1Char('\n')).toStdString(), bench.named(c.calls)) << c.what;
    EXPECT_EQ(refusal.toStdString(), bench.named({c.refusal})) << c.what;
    EXPECT_TRUE(controller.isAttached(kUUID)) << c.what;
  }
}

}  // namespace
