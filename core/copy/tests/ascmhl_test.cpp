#include "core/copy/ascmhl.h"
#include "core/copy/c4_id.h"
#include "core/copy/xxh64.h"

#include "platform/file_io.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTimeZone>

#include <ctime>

namespace {

const QDateTime started(QDate(2025, 6, 14), QTime(9, 30, 12), QTimeZone::utc());
const QDateTime ended = started.addSecs(600);

CopyResult result(const QString& target, qint64 size, quint64 hash, QMap<QString, bool> verified) {
  CardFile f{QStringLiteral("/media/op/CARTE/") + target, target, size,
             QDateTime(QDate(2025, 6, 13), QTime(18, 5, 1), QTimeZone::utc()), MediaKind::video};
  return CopyResult(PlannedCopy{f, target}, hash, std::move(verified));
}

const QMap<QString, bool> both{{QStringLiteral("W"), true}, {QStringLiteral("B"), true}};

QString schemas() { return vantel::test::sourceDir() + QStringLiteral("/../shared/standards/ascmhl"); }

// xmllint's verdict on a file against one of the ASC MHL schemas; empty when valid.
QString invalid(const QString& file, const char* schema) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral("xmllint"),
          {QStringLiteral("--noout"), QStringLiteral("--schema"), schemas() + QLatin1Char('/') + QLatin1String(schema), file});
  if (!p.waitForFinished(30000)) return QStringLiteral("xmllint did not finish");
  return p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAll());
}

class ASCMHLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("TZ", "Europe/Zurich");
    ::tzset();
    project = vantel::test::makeTempDir(QStringLiteral("disk")) + QStringLiteral("/P-Mariage");
  }
  void TearDown() override {
    qunsetenv("TZ");
    ::tzset();
  }
  void expectValid(const ASCMHL::Written& w) {
    if (!QFileInfo::exists(schemas() + QStringLiteral("/ASCMHL.xsd"))) {
      std::cout << "ASC MHL schemas not found beside the source tree: lists not validated\n";
      return;
    }
    EXPECT_EQ(invalid(w.list, "ASCMHL.xsd"), QString());
    EXPECT_EQ(invalid(w.chain, "ASCMHLDirectory.xsd"), QString());
  }
  ASCMHL::Written write(const QList<CopyResult>& results, const QDateTime& start = started) {
    return ASCMHL::write(results, project, start, ended, QStringLiteral("Mac de Léa"), QStringLiteral("1.4.2.118"));
  }
  QString project;
};

}  // namespace

TEST_F(ASCMHLTest, FirstListAndChain) {
  const auto w = write({result(QStringLiteral("2-RUSHS/B.MOV"), 2048, 0xabcdef, both),
                        result(QStringLiteral("2-RUSHS/A.MOV"), 1024, 0x1234, both)});
  EXPECT_EQ(w.sequence, 1);
  EXPECT_EQ(w.files, 2);
  EXPECT_EQ(w.list, project + QStringLiteral("/ascmhl/0001_P-Mariage_2025-06-14_093012Z.mhl"));
  EXPECT_EQ(w.chain, project + QStringLiteral("/ascmhl/ascmhl_chain.xml"));
  const QByteArray list = vantel::test::readFile(w.list);
  EXPECT_EQ(list,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<hashlist version=\"2.0\" xmlns=\"urn:ASC:MHL:v2.0\">\n"
            "  <creatorinfo>\n"
            "    <creationdate>2025-06-14T11:40:12+02:00</creationdate>\n"
            "    <hostname>Mac de Léa</hostname>\n"
            "    <tool version=\"1.4.2.118\">Vantel</tool>\n"
            "  </creatorinfo>\n"
            "  <processinfo>\n"
            "    <process>in-place</process>\n"
            "    <ignore>\n"
            "      <pattern>.DS_Store</pattern>\n"
            "      <pattern>ascmhl</pattern>\n"
            "    </ignore>\n"
            "  </processinfo>\n"
            "  <hashes>\n"
            "    <hash>\n"
            "      <path size=\"1024\" lastmodificationdate=\"2025-06-13T20:05:01+02:00\">2-RUSHS/A.MOV</path>\n"
            "      <xxh64 action=\"original\" hashdate=\"2025-06-14T11:40:12+02:00\">0000000000001234</xxh64>\n"
            "    </hash>\n"
            "    <hash>\n"
            "      <path size=\"2048\" lastmodificationdate=\"2025-06-13T20:05:01+02:00\">2-RUSHS/B.MOV</path>\n"
            "      <xxh64 action=\"original\" hashdate=\"2025-06-14T11:40:12+02:00\">0000000000abcdef</xxh64>\n"
            "    </hash>\n"
            "  </hashes>\n"
            "</hashlist>\n");
  EXPECT_EQ(vantel::test::readFile(w.chain),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<ascmhldirectory xmlns=\"urn:ASC:MHL:DIRECTORY:v2.0\">\n"
            "  <hashlist sequencenr=\"1\">\n"
            "    <path>0001_P-Mariage_2025-06-14_093012Z.mhl</path>\n"
            "    <c4>" + C4ID::of(list).toLatin1() + "</c4>\n"
            "  </hashlist>\n"
            "</ascmhldirectory>\n");
  expectValid(w);
}

TEST_F(ASCMHLTest, LaterListsExtendTheChain) {
  const auto first = write({result(QStringLiteral("A.MOV"), 1, 1, both)});
  const QByteArray firstChain = vantel::test::readFile(first.chain);
  const auto second = write({result(QStringLiteral("B.MOV"), 2, 2, both)}, started.addSecs(3600));
  EXPECT_EQ(second.sequence, 2);
  EXPECT_TRUE(second.list.endsWith(QLatin1String("/0002_P-Mariage_2025-06-14_103012Z.mhl")));
  const QByteArray chain = vantel::test::readFile(second.chain);
  // The first entry unchanged, then the new one.
  EXPECT_TRUE(chain.startsWith(firstChain.left(firstChain.indexOf("</ascmhldirectory>"))));
  EXPECT_TRUE(chain.contains("  <hashlist sequencenr=\"2\">\n    <path>0002_P-Mariage_2025-06-14_103012Z.mhl</path>\n"));
  expectValid(second);

  // Other lines of the chain (a comment, another tag) are dropped when it is rewritten.
  QByteArray edited = chain;
  edited.replace("<ascmhldirectory xmlns=\"urn:ASC:MHL:DIRECTORY:v2.0\">\n",
                 "<ascmhldirectory xmlns=\"urn:ASC:MHL:DIRECTORY:v2.0\">\n<!-- note -->\n<autre/>\n");
  vantel::test::writeFile(second.chain, edited);
  const auto third = write({}, started.addSecs(7200));
  const QByteArray rewritten = vantel::test::readFile(third.chain);
  EXPECT_FALSE(rewritten.contains("note"));
  EXPECT_FALSE(rewritten.contains("<autre/>"));
  EXPECT_EQ(rewritten.count("<hashlist "), 3);
  EXPECT_EQ(third.files, 0);
  EXPECT_FALSE(vantel::test::readFile(third.list).contains("hashes"));  // the schema wants at least one entry inside
  expectValid(third);
}

// A deleted list must not make the next one take a number in use, in the folder or in the chain.
TEST_F(ASCMHLTest, NextNumberFollowsTheHighestInUse) {
  write({}, started);
  const auto second = write({}, started.addSecs(60));
  const auto third = write({}, started.addSecs(120));
  QFile::remove(second.list);
  EXPECT_EQ(write({}, started.addSecs(180)).sequence, 4);
  QFile::remove(third.list);
  const auto fifth = write({}, started.addSecs(240));
  EXPECT_EQ(fifth.sequence, 5);  // the chain still names 3 and 4
  expectValid(fifth);
  // At least four digits: larger numbers are written whole.
  vantel::test::writeFile(project + QStringLiteral("/ascmhl/12344_P-Mariage_2025-01-01_000000Z.mhl"), "x");
  const auto big = write({}, started.addSecs(300));
  EXPECT_EQ(big.sequence, 12345);
  EXPECT_TRUE(QFileInfo(big.list).fileName().startsWith(QLatin1String("12345_P-Mariage_")));
}

TEST_F(ASCMHLTest, UnreadableChainIsSetAsideNotReplaced) {
  write({result(QStringLiteral("A.MOV"), 1, 1, both)});
  const QString chainPath = project + QStringLiteral("/ascmhl/ascmhl_chain.xml");
  const QByteArray broken = QByteArray("<ascmhldirectory>\xff\xfe broken");
  vantel::test::writeFile(chainPath, broken);
  const auto w = write({result(QStringLiteral("B.MOV"), 1, 1, both)}, started.addSecs(60));
  EXPECT_EQ(w.sequence, 2);
  const QStringList aside = QDir(project + QStringLiteral("/ascmhl"))
                                .entryList({QStringLiteral("ascmhl_chain-illisible-*.xml")}, QDir::Files);
  ASSERT_EQ(aside.size(), 1);
  EXPECT_EQ(vantel::test::readFile(project + QStringLiteral("/ascmhl/") + aside[0]), broken);
  EXPECT_EQ(vantel::test::readFile(chainPath).count("<hashlist "), 1);
  expectValid(w);
}

// Only files verified on every disk they were copied to; names that XML must escape or cannot carry.
TEST_F(ASCMHLTest, ListedFilesAndEscapedNames) {
  const auto w = write({
      result(QStringLiteral("Tom & Jerry <1>.MOV"), 10, 3, both),
      result(QStringLiteral("l'été \"final\".MOV"), 10, 4, both),
      result(QStringLiteral("bip\x01\rfin.MOV"), 10, 5, both),
      result(QStringLiteral("backup failed.MOV"), 10, 6, {{QStringLiteral("W"), true}, {QStringLiteral("B"), false}}),
      result(QStringLiteral("nowhere.MOV"), 10, 0, {}),
  });
  EXPECT_EQ(w.files, 3);
  const QString list = QString::fromUtf8(vantel::test::readFile(w.list));
  EXPECT_TRUE(list.contains(QStringLiteral(">Tom &amp; Jerry &lt;1&gt;.MOV</path>")));
  EXPECT_TRUE(list.contains(QStringLiteral(">l'été &quot;final&quot;.MOV</path>")));
  EXPECT_TRUE(list.contains(QStringLiteral(">bip\uFFFD&#13;fin.MOV</path>")));
  EXPECT_FALSE(list.contains(QStringLiteral("backup failed")));
  EXPECT_FALSE(list.contains(QStringLiteral("nowhere")));
  expectValid(w);
}

TEST_F(ASCMHLTest, FolderThatCannotBeMadeThrows) {
  QDir().mkpath(project);
  vantel::test::writeFile(project + QStringLiteral("/ascmhl"), "a file, not a folder");
  EXPECT_THROW(write({}), FileError);
}

TEST(ASCMHLDates, ZeroOffsetIsZ) {
  qputenv("TZ", "UTC");
  ::tzset();
  EXPECT_EQ(ASCMHL::xmlDate(started), QStringLiteral("2025-06-14T09:30:12Z"));
  qputenv("TZ", "America/New_York");
  ::tzset();
  EXPECT_EQ(ASCMHL::xmlDate(started), QStringLiteral("2025-06-14T05:30:12-04:00"));
  qunsetenv("TZ");
  ::tzset();
}

TEST(C4ID, NinetyCharactersPaddedWithOnes) {
  EXPECT_EQ(C4ID::of(QByteArray()),
            QStringLiteral("c459dsjfscH38cYeXXYogktxf4Cd9ibshE3BHUo6a58hBXmRQdZrAkZzsWcbWtDg5oQstpDuni4Hirj75GEmTc1sFT"));
  for (const QByteArray& content : {QByteArray("a"), QByteArray(100000, 'x')}) {
    const QString id = C4ID::of(content);
    EXPECT_EQ(id.size(), 90);
    EXPECT_TRUE(id.startsWith(QLatin1String("c4")));
  }
  QByteArray small(64, '\0');
  EXPECT_EQ(C4ID::encode(small), QStringLiteral("c4") + QString(88, QLatin1Char('1')));
  small[63] = 57;
  EXPECT_EQ(C4ID::encode(small), QStringLiteral("c4") + QString(87, QLatin1Char('1')) + QLatin1Char('z'));
  small[63] = 58;
  EXPECT_EQ(C4ID::encode(small), QStringLiteral("c4") + QString(86, QLatin1Char('1')) + QStringLiteral("21"));
}
