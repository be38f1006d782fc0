#include "core/copy/ascmhl.h"
#include "core/copy/ascmhl_chain.h"
#include "core/copy/c4_id.h"
#include "core/copy/tests/ascmhl_schemas.h"
#include "core/copy/xxh64.h"

#include "platform/file_io.h"
#include "platform/fs_name.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QDirIterator>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <functional>
#include <future>
#include <latch>
#include <numeric>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QDateTime started(QDate(2025, 6, 14), QTime(9, 30, 12), QTimeZone::utc());
const QDateTime ended = started.addSecs(600);

CopyResult result(const QString& target, qint64 size, quint64 hash, QMap<QString, bool> verified) {
  CardFile f{QStringLiteral("/media/op/CARTE/") + target, target, size,
             QDateTime(QDate(2025, 6, 13), QTime(18, 5, 1), QTimeZone::utc()), MediaKind::video};
  return CopyResult(PlannedCopy{f, target}, hash, std::move(verified));
}

const QMap<QString, bool> both{{QStringLiteral("W"), true}, {QStringLiteral("B"), true}};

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
    for (const auto& [file, schema] :
         {std::pair{w.list, QStringLiteral("ASCMHL.xsd")}, std::pair{w.chain, QStringLiteral("ASCMHLDirectory.xsd")}}) {
      if (const auto p = ascmhl_schemas::problems(file, schema)) {
        EXPECT_EQ(*p, QString()) << file.toStdString();
      }
    }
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
            "      <pattern>LOGS INGEST</pattern>\n"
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
            "    <c4>" +
                C4ID::of(list).toLatin1() +
                "</c4>\n"
                "  </hashlist>\n"
                "</ascmhldirectory>\n");
  expectValid(w);
}

// What a check of the whole folder against its lists finds that no list references: every file below the folder
// whose path has no component matched by an ignore pattern of the newest list (patterns without "/" match a name at
// any depth) and that no list names.
QStringList unreferenced(const QString& project) {
  QSet<QString> listed;
  QStringList patterns;
  const QStringList lists =
      QDir(project + QStringLiteral("/ascmhl")).entryList({QStringLiteral("*.mhl")}, QDir::Files, QDir::Name);
  for (const QString& name : lists) {
    QXmlStreamReader xml(vantel::test::readFile(project + QStringLiteral("/ascmhl/") + name));
    patterns.clear();
    while (!xml.atEnd()) {
      if (xml.readNext() != QXmlStreamReader::StartElement) continue;
      if (xml.name() == u"path")
        listed.insert(xml.readElementText());
      else if (xml.name() == u"pattern")
        patterns.append(xml.readElementText());
    }
  }
  QStringList found;
  QDirIterator it(project, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = QDir(project).relativeFilePath(it.next());
    const QStringList parts = path.split(u'/');
    const bool ignored =
        std::any_of(parts.cbegin(), parts.cend(), [&](const QString& p) { return patterns.contains(p); });
    if (!ignored && !listed.contains(path)) found.append(path);
  }
  return found;
}

// The import writes its CSV and PDF reports inside the hashed folder once the card's list is written: a check of
// the folder must not find them unreferenced after every import.
TEST_F(ASCMHLTest, TheImportsOwnReportsAreNeverNewFilesToTheLists) {
  const QString logs = project + QStringLiteral("/6-DOCUMENTS/LOGS INGEST/");
  ASSERT_TRUE(QDir().mkpath(logs));
  ASSERT_TRUE(QDir().mkpath(project + QStringLiteral("/2-RUSHS")));
  vantel::test::writeFile(project + QStringLiteral("/2-RUSHS/A.MOV"), "a");
  vantel::test::writeFile(logs + QStringLiteral("2025-06-14_0930_FX6.csv"), "fichier;\n");
  vantel::test::writeFile(logs + QStringLiteral("2025-06-14_0930_FX6.pdf"), "%PDF");
  write({result(QStringLiteral("2-RUSHS/A.MOV"), 1, 1, both)});
  // The next card's reports, and the closing report of the event, come after its own list.
  vantel::test::writeFile(project + QStringLiteral("/2-RUSHS/B.MOV"), "b");
  write({result(QStringLiteral("2-RUSHS/B.MOV"), 1, 2, both)}, started.addSecs(3600));
  vantel::test::writeFile(logs + QStringLiteral("2025-06-14_1030_FX6.csv"), "fichier;\n");
  vantel::test::writeFile(logs + QStringLiteral("2025-06-14_1830_CLOTURE-EVENEMENT.csv"), "Carte;\n");
  EXPECT_EQ(unreferenced(project), QStringList());

  // A file the lists do not know is still found: the ignore rule takes the reports' folder only.
  vantel::test::writeFile(project + QStringLiteral("/6-DOCUMENTS/notes.txt"), "x");
  EXPECT_EQ(unreferenced(project), QStringList{"6-DOCUMENTS/notes.txt"});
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
  EXPECT_TRUE(
      chain.contains("  <hashlist sequencenr=\"2\">\n    <path>0002_P-Mariage_2025-06-14_103012Z.mhl</path>\n"));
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

// A project folder's name may take the 255 bytes a name holds: its list takes what is left of them, cut at a whole
// character, with its number and date, and the chain names it.
TEST_F(ASCMHLTest, ALongProjectNameIsCutInItsListsName) {
  for (const QString& name : {QString(250, u'W'), QString(120, u'\u00E9'), QStringLiteral("P-") + QString(226, u'x')}) {
    SCOPED_TRACE(name.left(8).toStdString());
    project = vantel::test::makeTempDir(QStringLiteral("disk")) + u'/' + name;
    const auto w = write({result(QStringLiteral("A.MOV"), 1, 1, both)});
    const QString list = QFileInfo(w.list).fileName();
    EXPECT_TRUE(QFileInfo::exists(w.list));
    EXPECT_LE(list.toUtf8().size(), 255);
    EXPECT_TRUE(list.startsWith(QStringLiteral("0001_") + name.left(100))) << list.toStdString();
    EXPECT_TRUE(list.endsWith(QStringLiteral("_2025-06-14_093012Z.mhl"))) << list.toStdString();
    EXPECT_TRUE(vantel::test::readFile(w.chain).contains("<path>" + list.toUtf8() + "</path>"));
    expectValid(w);
  }
}

// Cards copied at the same time into one project end together: each list gets its own number and the chain keeps
// every one of them, none written over by another card's chain.
TEST_F(ASCMHLTest, CardsEndingAtOnceEachKeepTheirListInTheChain) {
  constexpr int cards = 8;
  std::latch go(cards);
  std::vector<std::thread> threads;
  std::vector<int> sequences(cards, 0);
  for (int i = 0; i < cards; ++i)
    threads.emplace_back([&, i] {
      go.arrive_and_wait();
      sequences[size_t(i)] =
          write({result(QStringLiteral("A%1.MOV").arg(i), 1, quint64(i), both)}, started.addSecs(i)).sequence;
    });
  for (std::thread& t : threads) t.join();
  std::sort(sequences.begin(), sequences.end());
  std::vector<int> expected(cards);
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_EQ(sequences, expected);
  const QByteArray chain = vantel::test::readFile(project + QStringLiteral("/ascmhl/ascmhl_chain.xml"));
  EXPECT_EQ(chain.count("<hashlist "), cards);
  for (int n = 1; n <= cards; ++n)
    EXPECT_TRUE(chain.contains(QStringLiteral("<hashlist sequencenr=\"%1\">").arg(n).toUtf8())) << n;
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
  EXPECT_EQ(w.files, 2);
  // A control character XML forbids cannot be written back: the name is left out and said, never altered.
  EXPECT_EQ(w.undescribed, QStringList{QStringLiteral("bip\x01\rfin.MOV")});
  const QString list = QString::fromUtf8(vantel::test::readFile(w.list));
  EXPECT_TRUE(list.contains(QStringLiteral(">Tom &amp; Jerry &lt;1&gt;.MOV</path>")));
  EXPECT_TRUE(list.contains(QStringLiteral(">l'été &quot;final&quot;.MOV</path>")));
  EXPECT_FALSE(list.contains(QStringLiteral("bip")));
  EXPECT_FALSE(list.contains(QStringLiteral("backup failed")));
  EXPECT_FALSE(list.contains(QStringLiteral("nowhere")));
  expectValid(w);
}

// The texts of the list's <path> elements as libxml2 reads them, written back by xmllint and read again here.
QStringList pathsReadByXmllint(const QString& list) {
  QByteArray out;
  const int status =
      vantel::test::runProgram(QStringLiteral("xmllint"),
                               {QStringLiteral("--xpath"), QStringLiteral("//*[local-name()='path']"), list}, &out,
                               60000);
  EXPECT_EQ(status, 0) << out.toStdString();
  QXmlStreamReader xml("<r>" + out + "</r>");
  QStringList paths;
  while (!xml.atEnd())
    if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"path") paths.append(xml.readElementText());
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return paths;
}

// One card of awkward names, each a real file: every name an XML text can carry comes back from two parsers as
// exactly the file's name, so a check of the folder finds each file; every other name is left out and said, so
// that the list never names a file that is not there.
TEST_F(ASCMHLTest, EveryListedPathIsTheFilesOwnNameAndTheRestAreSaid) {
  const QStringList carried{
      QStringLiteral("2-RUSHS/a;b.MOV"),          QStringLiteral("2-RUSHS/dit \"oui\".MOV"),
      QStringLiteral("2-RUSHS/k=v.MOV"),          QStringLiteral("2-RUSHS/Tom & Jerry.MOV"),
      QStringLiteral("2-RUSHS/<1>.MOV"),          QStringLiteral("2-RUSHS/a]]>b.MOV"),
      QStringLiteral("2-RUSHS/ligne\nsuite.MOV"), QStringLiteral("2-RUSHS/tab\tici.MOV"),
      QStringLiteral("2-RUSHS/cr\rici.MOV"),      QStringLiteral("2-RUSHS/fin \r\n.MOV"),
      QStringLiteral("2-RUSHS/  espaces  .MOV"),  QStringLiteral("2-RUSHS/e\u0301te\U0001F3AC.MOV"),
  };
  const QStringList notCarried{
      FsName::decode(QByteArray("2-RUSHS/bad\xff.MOV")),
      FsName::decode(QByteArray("2-RUSHS/latin1 \xe9t\xe9.MOV")),
      QStringLiteral("2-RUSHS/bip\x01.MOV"),
      QStringLiteral("2-RUSHS/esc\x1b[0m.MOV"),
      QStringLiteral("2-RUSHS/non\uFFFE.MOV"),
  };
  QList<CopyResult> results;
  quint64 hash = 1;
  for (const QStringList* names : {&carried, &notCarried})
    for (const QString& name : *names) {
      const QByteArray native = FsName::encode(project + u'/' + name);
      ASSERT_TRUE(QDir().mkpath(project + QStringLiteral("/2-RUSHS")));
      FileHandle file = FileHandle::createNew(FsName::decode(native));
      file.write("x", 1);
      file.close();
      results.append(result(name, 1, hash++, both));
    }
  const auto w = write(results);
  EXPECT_EQ(w.files, carried.size());
  EXPECT_EQ(QSet<QString>(w.undescribed.cbegin(), w.undescribed.cend()),
            QSet<QString>(notCarried.cbegin(), notCarried.cend()));

  QStringList ours;
  QXmlStreamReader xml(vantel::test::readFile(w.list));
  while (!xml.atEnd())
    if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"path") ours.append(xml.readElementText());
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  const QStringList theirs = pathsReadByXmllint(w.list);
  for (const QStringList& read : {ours, theirs}) {
    EXPECT_EQ(QSet<QString>(read.cbegin(), read.cend()), QSet<QString>(carried.cbegin(), carried.cend()));
    for (const QString& path : read) EXPECT_TRUE(FileIO::exists(project + u'/' + path)) << path.toStdString();
  }
  for (const QString& name : carried) EXPECT_TRUE(ASCMHL::describable(name)) << name.toStdString();
  for (const QString& name : notCarried) EXPECT_FALSE(ASCMHL::describable(name)) << name.toStdString();
  expectValid(w);
}

TEST_F(ASCMHLTest, FolderThatCannotBeMadeThrows) {
  QDir().mkpath(project);
  vantel::test::writeFile(project + QStringLiteral("/ascmhl"), "a file, not a folder");
  EXPECT_THROW(write({}), FileError);
}

// Chains written by other tools: the same two entries in other layouts are read and kept, never set aside.
TEST_F(ASCMHLTest, ChainsInOtherLayoutsAreReadAsOurs) {
  const char* c4a = "c4AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
  const char* c4b = "c4BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB";
  const struct {
    const char* name;
    QByteArray text;  // %A and %B stand for the two C4 identifiers
  } cases[] = {
      {"four blanks per level, standalone",
       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
       "<ascmhldirectory xmlns=\"urn:ASC:MHL:DIRECTORY:v2.0\">\n"
       "    <hashlist sequencenr=\"1\">\n        <path>0001_a.mhl</path>\n        <c4>%A</c4>\n    </hashlist>\n"
       "    <hashlist sequencenr=\"2\">\n        <path>0002_b&amp;c.mhl</path>\n        <c4>%B</c4>\n    </hashlist>\n"
       "</ascmhldirectory>\n"},
      {"one line, no declaration, single quotes, attributes in another order",
       "<ascmhldirectory xmlns='urn:ASC:MHL:DIRECTORY:v2.0'><hashlist note='x' sequencenr='1'><path>0001_a.mhl</path>"
       "<c4>%A</c4></hashlist><hashlist sequencenr = '2' ><c4>%B</c4><path>0002_b&#38;c.mhl</path></hashlist>"
       "</ascmhldirectory>"},
      {"namespace prefix",
       "<?xml version=\"1.0\"?>\n<d:ascmhldirectory xmlns:d=\"urn:ASC:MHL:DIRECTORY:v2.0\">\n"
       "<d:hashlist sequencenr=\"1\"><d:path>0001_a.mhl</d:path><d:c4>%A</d:c4></d:hashlist>\n"
       "<d:hashlist sequencenr=\"2\"><d:path>0002_b&amp;c.mhl</d:path><d:c4>%B</d:c4></d:hashlist>\n"
       "</d:ascmhldirectory>\n"},
      {"tabs, CRLF, comments, a processing instruction, CDATA, an unknown element",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- made elsewhere -->\r\n"
       "<ascmhldirectory xmlns=\"urn:ASC:MHL:DIRECTORY:v2.0\">\r\n\t<?tool step?>\r\n"
       "\t<hashlist sequencenr=\"1\">\r\n\t\t<path>0001_a.mhl</path>\r\n\t\t<c4>\r\n\t\t\t%A\r\n\t\t</c4>\r\n"
       "\t</hashlist>\r\n\t<extra><inner/></extra>\r\n"
       "\t<hashlist sequencenr=\"2\"><!-- b --><path><![CDATA[0002_b&c.mhl]]></path><c4>%B</c4></hashlist>\r\n"
       "</ascmhldirectory>\r\n"},
  };
  for (const auto& c : cases) {
    SetUp();
    const QString chainPath = project + QStringLiteral("/ascmhl/ascmhl_chain.xml");
    QByteArray text = c.text;
    ASSERT_TRUE(vantel::test::writeFile(chainPath, text.replace("%A", c4a).replace("%B", c4b)));
    const auto w = write({result(QStringLiteral("A.MOV"), 1, 1, both)});
    EXPECT_EQ(w.sequence, 3) << c.name;
    const auto chain = ASCMHLChain::parse(vantel::test::readFile(w.chain));
    ASSERT_TRUE(chain) << c.name;
    ASSERT_EQ(chain->entries.size(), 3) << c.name;
    EXPECT_EQ(chain->entries[0], (ASCMHLChain::Entry{"1", "0001_a.mhl", c4a})) << c.name;
    EXPECT_EQ(chain->entries[1], (ASCMHLChain::Entry{"2", "0002_b&c.mhl", c4b})) << c.name;
    EXPECT_EQ(chain->entries[2].path, QFileInfo(w.list).fileName()) << c.name;
    EXPECT_EQ(QDir(project + QStringLiteral("/ascmhl")).entryList({QStringLiteral("*illisible*")}), QStringList())
        << c.name;
    expectValid(w);
  }
}

// The chain as written back: an empty one keeps its closing tag on its own line, an entry without a number has no
// attribute, and values carry tab, line feed and carriage return as references and what XML cannot hold as U+FFFD.
TEST(ASCMHLChainText, BytesOfAwkwardChains) {
  const QString head = QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ascmhldirectory xmlns=\"urn:ASC:MHL:DIRECTORY:v2.0\">\n");
  const struct {
    const char* name;
    QList<ASCMHLChain::Entry> entries;
    QString body;
  } cases[] = {
      {"empty", {}, QString()},
      {"no number",
       {{QString(), QStringLiteral("a.mhl"), QStringLiteral("c4a")}},
       QStringLiteral("  <hashlist>\n    <path>a.mhl</path>\n    <c4>c4a</c4>\n  </hashlist>\n")},
      {"awkward values",
       {{QStringLiteral("1\t2"),
         QStringLiteral("\ta\nb\r&<>\"'\x01\uFFFE") + QChar(0xD800) + QStringLiteral("é\U0001F600"), QString()}},
       QStringLiteral("  <hashlist sequencenr=\"1&#9;2\">\n    <path>&#9;a&#10;b&#13;&amp;&lt;&gt;&quot;'"
                      "\uFFFD\uFFFD\uFFFDé\U0001F600</path>\n    <c4></c4>\n  </hashlist>\n")},
  };
  for (const auto& c : cases) {
    ASCMHLChain chain;
    chain.entries = c.entries;
    EXPECT_EQ(QString::fromUtf8(chain.text()), head + c.body + QStringLiteral("</ascmhldirectory>\n")) << c.name;
  }
}

// A chain that does not parse is moved aside whole and a new chain starts; its bytes are never extended.
TEST_F(ASCMHLTest, ChainsThatDoNotParseAreSetAside) {
  const QByteArray entry = "<hashlist sequencenr=\"1\"><path>0001_a.mhl</path><c4>c4x</c4></hashlist>";
  const QByteArray root = "<ascmhldirectory xmlns=\"urn:ASC:MHL:DIRECTORY:v2.0\">";
  const struct {
    const char* name;
    QByteArray text;
  } cases[] = {
      {"cut short", root + "\n  " + entry + "\n"},
      {"not UTF-8", root + QByteArray(entry).replace("0001_a", "0001_\xff\xfe") + "</ascmhldirectory>"},
      {"internal entity", "<!DOCTYPE ascmhldirectory [<!ENTITY x \"0009_autre.mhl\">]>" + root +
                              "<hashlist sequencenr=\"1\"><path>&x;</path><c4>c4x</c4></hashlist></ascmhldirectory>"},
      {"external entity", "<!DOCTYPE ascmhldirectory [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>" + root +
                              "<hashlist sequencenr=\"1\"><path>&x;</path><c4>c4x</c4></hashlist></ascmhldirectory>"},
      {"undeclared entity",
       root + "<hashlist sequencenr=\"1\"><path>&x;</path><c4>c4x</c4></hashlist></ascmhldirectory>"},
      {"another root", R"(<hashlist version="2.0" xmlns="urn:ASC:MHL:v2.0"></hashlist>)"},
      {"another namespace", "<ascmhldirectory xmlns=\"urn:ASC:MHL:DIRECTORY:v1.0\">" + entry + "</ascmhldirectory>"},
      {"entry without its C4",
       root + "<hashlist sequencenr=\"1\"><path>0001_a.mhl</path></hashlist></ascmhldirectory>"},
      {"sequence that is no number", root + QByteArray(entry).replace("\"1\"", "\"un\"") + "</ascmhldirectory>"},
      {"two roots", root + entry + "</ascmhldirectory>" + root + "</ascmhldirectory>"},
      {"empty file", ""},
      {"larger than any chain",
       root + entry + "<!--" + QByteArray(ASCMHL::maxChainBytes, ' ') + "-->" + "</ascmhldirectory>"},
  };
  for (const auto& c : cases) {
    SetUp();
    const QString chainPath = project + QStringLiteral("/ascmhl/ascmhl_chain.xml");
    ASSERT_TRUE(vantel::test::writeFile(chainPath, c.text));
    ASSERT_TRUE(vantel::test::writeFile(project + QStringLiteral("/ascmhl/0004_P-Mariage_old.mhl"), "x"));
    const auto w = write({result(QStringLiteral("A.MOV"), 1, 1, both)});
    EXPECT_EQ(w.sequence, 5) << c.name;  // from the lists in the folder alone
    const QStringList aside =
        QDir(project + QStringLiteral("/ascmhl")).entryList({QStringLiteral("ascmhl_chain-illisible-*.xml")});
    ASSERT_EQ(aside.size(), 1) << c.name;
    EXPECT_EQ(vantel::test::readFile(project + QStringLiteral("/ascmhl/") + aside[0]), c.text) << c.name;
    const auto chain = ASCMHLChain::parse(vantel::test::readFile(w.chain));
    ASSERT_TRUE(chain) << c.name;
    EXPECT_EQ(chain->entries, (QList<ASCMHLChain::Entry>{
                                  {"5", QFileInfo(w.list).fileName(), C4ID::of(vantel::test::readFile(w.list))}}))
        << c.name;
  }
}

// What stands under the chain's name without being a file of its own (a FIFO nobody writes, a link to another
// project's chain) is never waited on nor followed: it is set aside as it is, and the new chain names this folder's
// lists alone.
TEST_F(ASCMHLTest, AChainThatIsNoFileOfItsOwnIsSetAsideUnread) {
  const QString other = vantel::test::makeTempDir(QStringLiteral("autre")) + QStringLiteral("/P-Autre");
  const QByteArray otherChain = ASCMHL::write({result(QStringLiteral("X.MOV"), 1, 9, both)}, other, started, ended,
                                              QStringLiteral("Mac"), QStringLiteral("1"))
                                    .chain.toUtf8();
  const QByteArray otherBytes = vantel::test::readFile(QString::fromUtf8(otherChain));
  const struct {
    const char* what;
    std::function<bool(const QByteArray&)> make;
  } cases[] = {
      {"a FIFO", [](const QByteArray& path) { return ::mkfifo(path.constData(), 0600) == 0; }},
      {"a link to another project's chain",
       [&](const QByteArray& path) { return ::symlink(otherChain.constData(), path.constData()) == 0; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    const QString folder = project + QStringLiteral("/ascmhl");
    const QByteArray chainPath = (folder + QStringLiteral("/ascmhl_chain.xml")).toUtf8();
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(vantel::test::writeFile(folder + QStringLiteral("/0001_P-Mariage_old.mhl"), "x"));
    ASSERT_TRUE(c.make(chainPath));
    auto written = std::async(std::launch::async, [&] { return write({result(QStringLiteral("A.MOV"), 1, 1, both)}); });
    if (written.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "the chain is waited on";
      const int writer = ::open(chainPath.constData(), O_WRONLY | O_NONBLOCK);  // lets the reader go
      if (writer >= 0) ::close(writer);
    }
    const ASCMHL::Written w = written.get();
    EXPECT_EQ(w.sequence, 2);
    const QStringList aside =
        QDir(folder).entryList({QStringLiteral("ascmhl_chain-illisible-*.xml")}, QDir::Files | QDir::System);
    EXPECT_EQ(aside.size(), 1) << QDir(folder).entryList(QDir::AllEntries | QDir::System).join(u' ').toStdString();
    const auto chain = ASCMHLChain::parse(vantel::test::readFile(w.chain));
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->entries, (QList<ASCMHLChain::Entry>{
                                  {"2", QFileInfo(w.list).fileName(), C4ID::of(vantel::test::readFile(w.list))}}));
    EXPECT_EQ(vantel::test::readFile(QString::fromUtf8(otherChain)), otherBytes);
  }
}

// A list the disk does not take whole (full in the middle, its flush or its close refused) never stays under a list's
// name: the folder keeps only the lists its chain names, and the next card's list takes the number left unused.
TEST_F(ASCMHLTest, AListTheDiskDoesNotTakeWholeLeavesNoListBehind) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "mounting a disk needs root";
  using vantel::test::FaultyDisk;
  const QByteArray second = "0002_P-Mariage_2025-06-14_093112Z.mhl";
  const std::vector<std::pair<const char*, std::function<void(FaultyDisk&)>>> faults = {
      {"full in the middle", [&](FaultyDisk& d) { d.failWrite(second, 300, ENOSPC); }},
      {"flush refused", [&](FaultyDisk& d) { d.failFlush(second, EIO); }},
      {"close refused", [&](FaultyDisk& d) { d.failClose(second, EIO); }},
  };
  for (const auto& [what, fail] : faults) {
    SCOPED_TRACE(what);
    const QString root = vantel::test::makeTempDir(QStringLiteral("faulty"));
    FaultyDisk disk(root);
    ASSERT_TRUE(disk.mount());
    project = root + QStringLiteral("/P-Mariage");
    const QString folder = project + QStringLiteral("/ascmhl");
    const auto files = [&] { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name).join(u' '); };
    write({result(QStringLiteral("A.MOV"), 1, 1, both)});
    const QByteArray chain = vantel::test::readFile(folder + QStringLiteral("/ascmhl_chain.xml"));
    fail(disk);
    EXPECT_THROW(write({result(QStringLiteral("B.MOV"), 1, 2, both)}, started.addSecs(60)), FileError);
    EXPECT_EQ(files().toStdString(), "0001_P-Mariage_2025-06-14_093012Z.mhl ascmhl_chain.xml");
    EXPECT_EQ(vantel::test::readFile(folder + QStringLiteral("/ascmhl_chain.xml")), chain);
    {
      std::lock_guard guard(disk.lock);
      disk.faults.clear();
    }
    const auto next = write({result(QStringLiteral("C.MOV"), 1, 3, both)}, started.addSecs(120));
    EXPECT_EQ(next.sequence, 2);
    const auto read = ASCMHLChain::parse(vantel::test::readFile(next.chain));
    ASSERT_TRUE(read);
    QStringList named;
    for (const ASCMHLChain::Entry& e : read->entries) named << e.path;
    named << QStringLiteral("ascmhl_chain.xml");
    named.sort();
    EXPECT_EQ(files().toStdString(), named.join(u' ').toStdString());
  }
}

// A list counts as written only once its name and the chain's are on the disk: a disk that does not flush the folder
// after them fails the write, so the card's import says the list is not written.
TEST_F(ASCMHLTest, AListWhoseFolderTheDiskDoesNotFlushIsNotSaidWritten) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "mounting a disk needs root";
  const QString root = vantel::test::makeTempDir(QStringLiteral("faulty"));
  vantel::test::FaultyDisk disk(root);
  ASSERT_TRUE(disk.mount());
  project = root + QStringLiteral("/P-Mariage");
  write({result(QStringLiteral("A.MOV"), 1, 1, both)});
  disk.failFlush("ascmhl", EIO);
  try {
    write({result(QStringLiteral("B.MOV"), 1, 2, both)}, started.addSecs(60));
    ADD_FAILURE() << "said written";
  } catch (const FileError& e) {
    EXPECT_EQ(e.code(), EIO);
  }
}

// A list or a chain left beside its name by a write a crash ended goes with the next list of the folder, even when it
// bears that list's very name; a partial one of a write still under way, and any file not named as ours, stay.
TEST_F(ASCMHLTest, AListLeftPartWrittenByACrashGoesWithTheNextList) {
  const QString folder = project + QStringLiteral("/ascmhl");
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const struct {
    const char* name;
    qint64 age;  // seconds
    bool stays;
  } files[] = {
      {"0001_P-Mariage_2025-06-14_093012Z.mhl.part", 7200, false},
      {"0007_P-Mariage_2025-06-13_080000Z.mhl.part", 7200, false},
      {"0001_P-Mariage_2025-06-14_100000Z.mhl.part", 5, true},
      {"notes.part", 7200, true},
      {"0002_notes.txt", 7200, true},
      {"ascmhl_chain.xml.0a1b2c3d.tmp", 7200, false},
      {"ascmhl_chain.xml.9f8e7d6c.tmp", 5, true},
      {"ascmhl_chain.xml.tmp", 7200, true},
      {"notes.0a1b2c3d.tmp", 7200, true},
  };
  for (const auto& f : files) {
    const QString path = folder + u'/' + QString::fromUtf8(f.name);
    ASSERT_TRUE(vantel::test::writeFile(path, "<hashlist"));
    ASSERT_TRUE(FileIO::setModificationDate(path, now.addSecs(-f.age)));
  }
  // A link under a name of ours is not the writer's file, nor is what it points to.
  const QString elsewhere = vantel::test::makeTempDir(QStringLiteral("elsewhere")) + QStringLiteral("/chain.xml");
  ASSERT_TRUE(vantel::test::writeFile(elsewhere, "<ascmhldirectory"));
  ASSERT_TRUE(FileIO::setModificationDate(elsewhere, now.addSecs(-7200)));
  const QString link = folder + QStringLiteral("/ascmhl_chain.xml.12345678.tmp");
  ASSERT_TRUE(QFile::link(elsewhere, link));
  const auto w = write({result(QStringLiteral("A.MOV"), 1, 1, both)});
  EXPECT_EQ(w.sequence, 1);
  EXPECT_EQ(vantel::test::readFile(w.list).left(5), "<?xml");
  for (const auto& f : files)
    EXPECT_EQ(QFileInfo::exists(folder + u'/' + QString::fromUtf8(f.name)), f.stays) << f.name;
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(vantel::test::readFile(elsewhere), "<ascmhldirectory");
}

// Sequence numbers near the integer limit are refused before anything is written, never wrapped round.
TEST_F(ASCMHLTest, SequenceNumbersPastTheLimitAreRefused) {
  const struct {
    const char* name;
    QByteArray sequence;  // in the chain
    QString listName;     // a list already in the folder, or empty
    std::optional<int> next;
  } cases[] = {
      {"one below the limit", "2147483646", {}, 2147483647},
      {"at the limit", "2147483647", {}, std::nullopt},
      {"past 64 bits", "99999999999999999999999", {}, std::nullopt},
      {"list name at the limit", "1", QStringLiteral("2147483647_P-Mariage_x.mhl"), std::nullopt},
      {"list name past 32 bits", "1", QStringLiteral("4294967297_P-Mariage_x.mhl"), std::nullopt},
  };
  for (const auto& c : cases) {
    SetUp();
    const QString folder = project + QStringLiteral("/ascmhl");
    const QByteArray chain = R"(<ascmhldirectory xmlns="urn:ASC:MHL:DIRECTORY:v2.0"><hashlist sequencenr=")" +
                             c.sequence + R"("><path>a.mhl</path><c4>c4x</c4></hashlist></ascmhldirectory>)";
    ASSERT_TRUE(vantel::test::writeFile(folder + QStringLiteral("/ascmhl_chain.xml"), chain));
    if (!c.listName.isEmpty()) {
      ASSERT_TRUE(vantel::test::writeFile(folder + u'/' + c.listName, "x"));
    }
    const QStringList before = QDir(folder).entryList(QDir::Files);
    if (c.next) {
      const auto w = write({});
      EXPECT_EQ(w.sequence, *c.next) << c.name;
      EXPECT_TRUE(QFileInfo(w.list).fileName().startsWith(QString::number(*c.next) + u'_')) << c.name;
    } else {
      EXPECT_THROW(write({}), VantelError) << c.name;
      EXPECT_EQ(QDir(folder).entryList(QDir::Files), before) << c.name;
      EXPECT_EQ(vantel::test::readFile(folder + QStringLiteral("/ascmhl_chain.xml")), chain) << c.name;
    }
  }
}

// Under CI the validation never passes for want of the schemas; elsewhere it says so and goes on.
TEST(ASCMHLSchemas, MissingSchemasFailUnderCI) {
  const QByteArray ci = qgetenv("CI");
  const QByteArray standards = qgetenv("VANTEL_STANDARDS_DIR");
  qputenv("VANTEL_STANDARDS_DIR", (vantel::test::makeTempDir(QStringLiteral("nostandards")) + "/absent").toUtf8());
  qputenv("CI", "true");
  const auto underCI = ascmhl_schemas::problems(QStringLiteral("x.mhl"), QStringLiteral("ASCMHL.xsd"));
  qunsetenv("CI");
  const auto local = ascmhl_schemas::problems(QStringLiteral("x.mhl"), QStringLiteral("ASCMHL.xsd"));
  qputenv("CI", ci);
  if (ci.isNull()) qunsetenv("CI");
  qputenv("VANTEL_STANDARDS_DIR", standards);
  if (standards.isNull()) qunsetenv("VANTEL_STANDARDS_DIR");
  ASSERT_TRUE(underCI);
  EXPECT_FALSE(underCI->isEmpty());
  EXPECT_FALSE(local);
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

// A list reads the zone once, and still gives every file the offset of its own date, on either side of a change
// of time; a date given in local time (as a file's details give it) is the same instant.
TEST(ASCMHLDates, EachFileOfAListKeepsTheOffsetOfItsOwnDateAcrossAChangeOfTime) {
  qputenv("TZ", "Europe/Paris");
  ::tzset();
  const auto utc = [](int month, int day, int h, int m, int sec) {
    return QDateTime(QDate(2024, month, day), QTime(h, m, sec), QTimeZone::utc());
  };
  const struct {
    QDateTime date;
    const char* written;
  } cases[] = {
      {utc(1, 15, 11, 0, 0), "2024-01-15T12:00:00+01:00"},
      {utc(3, 31, 0, 59, 59), "2024-03-31T01:59:59+01:00"},  // the last second before the clocks go forward
      {utc(3, 31, 1, 0, 0), "2024-03-31T03:00:00+02:00"},
      {utc(3, 31, 1, 0, 0).toLocalTime(), "2024-03-31T03:00:00+02:00"},
      {utc(7, 1, 22, 30, 0), "2024-07-02T00:30:00+02:00"},  // the next day in Paris
      {utc(10, 27, 0, 59, 59), "2024-10-27T02:59:59+02:00"},
      {utc(10, 27, 1, 0, 0), "2024-10-27T02:00:00+01:00"},  // the same wall time an hour later, back an hour
      {utc(10, 27, 1, 0, 0).toLocalTime(), "2024-10-27T02:00:00+01:00"},
      {utc(12, 31, 23, 0, 0), "2025-01-01T00:00:00+01:00"},
  };
  QList<CopyResult> results;
  int n = 0;
  for (const auto& c : cases) {
    const QString target = QStringLiteral("C%1.MP4").arg(++n, 2, 10, QLatin1Char('0'));
    results.append(
        CopyResult(PlannedCopy{CardFile{QStringLiteral("/CARTE/") + target, target, 10, c.date, MediaKind::video},
                               target},
                   0x1234, both));
    EXPECT_EQ(ASCMHL::xmlDate(c.date), QString::fromLatin1(c.written)) << c.written;
  }
  QXmlStreamReader xml(ASCMHL::listText(results, ended, QStringLiteral("Mac"), QStringLiteral("1")));
  QStringList written;
  while (!xml.atEnd())
    if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("path"))
      written << xml.attributes().value(QLatin1String("lastmodificationdate")).toString();
  ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  QStringList expected;
  for (const auto& c : cases) expected << QString::fromLatin1(c.written);
  EXPECT_EQ(written, expected);
  qunsetenv("TZ");
  ::tzset();
}

TEST(C4ID, NinetyCharactersPaddedWithOnes) {
  EXPECT_EQ(C4ID::of(QByteArray()),
            QStringLiteral(
                "c459dsjfscH38cYeXXYogktxf4Cd9ibshE3BHUo6a58hBXmRQdZrAkZzsWcbWtDg5oQstpDuni4Hirj75GEmTc1sFT"));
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
