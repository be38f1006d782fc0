// The layers of the code go one way: common → platform → core → the application's logic per area → its screens →
// the entry. This test reads every #include of the source tree and every module's link list in the CMake files, and
// fails on an edge against that order, on a cycle between modules, or on Qt Widgets below the screens.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>

namespace {

// The numbers are the order itself: an edge is refused when the layer it points to is greater than
// the one it leaves. Files and targets that get `none` are skipped before any comparison.
enum Layer { common = 0, platform = 1, core = 2, logic = 3, screens = 4, entry = 5, none = -1 };

const char* layerName(int layer) {
  switch (layer) {
    case common: return "common";
    case platform: return "platform";
    case core: return "core";
    case logic: return "logic";
    case screens: return "screens";
    case entry: return "entry";
  }
  return "?";
}

// What moduleOf() finds out about a path. A default one, with no name and layer `none`, means that
// the path falls under no known module.
struct Module {
  QString name;  // the folder, relative to the source tree
  int layer = none;
  bool test = false;
};

// Which module and layer a source file (path relative to the tree) belongs to.
Module moduleOf(const QString& rel) {
  QStringList parts = rel.split(u'/');
  Module m;
  // Everything from the first "tests" folder on is dropped, so a test belongs to the module around
  // it: "core/copy/tests/copy_fixture.h" leaves core and copy, hence module "core/copy" with
  // `test` set.
  const int testAt = parts.indexOf(QStringLiteral("tests"));
  if (testAt >= 0) {
    m.test = true;
    parts = parts.mid(0, testAt);
  } else {
    parts.removeLast();  // the file name
  }
  // Nothing is left for a file at the root of the tree or under the top-level tests folder; both
  // keep layer `none`.
  if (parts.isEmpty()) return m;
  const QString top = parts[0];
  if (top == u"common") {
    m.name = QStringLiteral("common");
    m.layer = common;
  } else if (top == u"platform") {
    m.name = QStringLiteral("platform");
    m.layer = platform;
  } else if (top == u"core" && parts.size() >= 2) {
    m.name = QStringLiteral("core/") + parts[1];
    m.layer = core;
  } else if (top == u"tools" && parts.size() >= 2) {
    m.name = QStringLiteral("tools/") + parts[1];
    // The tools are programs over the core; the desktop widget is one with a window of its own, an entry.
    m.layer = parts[1] == u"widget" ? entry : core;
  } else if (top == u"app") {
    // The screens have a tree of their own, one folder an area; every other folder of app/ is an area's logic.
    if (parts.size() == 1 || parts[1] == u"entry") {
      // "app/main.cpp" leaves only "app" once its file name is gone, and so joins the files of
      // app/entry.
      m.name = QStringLiteral("app/entry");
      m.layer = entry;
    } else if (parts[1] == u"screens") {
      m.name = parts.size() >= 3 ? QStringLiteral("app/screens/") + parts[2] : QStringLiteral("app/screens");
      m.layer = screens;
    } else {
      m.name = QStringLiteral("app/") + parts[1];
      m.layer = logic;
    }
  }
  return m;
}

struct Include {
  QString from;  // file, relative
  QString to;    // as written
  int line = 0;
  bool angled = false;
};

// Reads the file line by line and keeps the lines that are an include directive. A file that
// cannot be opened yields an empty list, the same as one without includes.
QList<Include> includesOf(const QString& root, const QString& rel) {
  QList<Include> found;
  QFile f(root + u'/' + rel);
  if (!f.open(QIODevice::ReadOnly)) return found;
  // The directive must come first on its line, after blanks at most, so one behind "//" is not
  // counted. Group 1 is the opening mark, which tells <…> from "…", and group 2 the name between
  // the marks.
  static const QRegularExpression re(QStringLiteral(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])"));
  int n = 0;
  while (!f.atEnd()) {
    const QString line = QString::fromUtf8(f.readLine());
    // Counted before the match, so lines are numbered from 1, as an editor shows them.
    ++n;
    const auto m = re.match(line);
    if (m.hasMatch()) found.append({rel, m.captured(2), n, m.captured(1) == u"<"});
  }
  return found;
}

// Walks only the five listed top folders, the ones moduleOf() knows. Sorting makes the faults come
// out in the same order on each run, whatever order the file system lists the files in.
QStringList sourceFiles(const QString& root) {
  QStringList files;
  for (const char* top : {"common", "platform", "core", "app", "tools"}) {
    QDirIterator it(root + u'/' + QLatin1String(top), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) files.append(QDir(root).relativeFilePath(it.next()));
  }
  files.sort();
  return files;
}

// Every class header of the Qt Widgets module (<QLabel>, <QWidget>, …).
QSet<QString> widgetHeaders() {
  // The header of the whole module is put in by hand. If the folder below is not found, this is
  // the only name in the set, which the size check in IncludesGoOneWayWithoutCycles catches.
  QSet<QString> names{QStringLiteral("QtWidgets")};
  const QString dir = QLibraryInfo::path(QLibraryInfo::HeadersPath) + QStringLiteral("/QtWidgets");
  for (const QString& name : QDir(dir).entryList(QDir::Files)) names.insert(name);
  return names;
}

// Only <…> includes count, either with the "QtWidgets/" prefix or as a bare name that the module's
// header folder holds.
bool isWidgetsInclude(const Include& inc, const QSet<QString>& widgets) {
  if (!inc.angled) return false;
  if (inc.to.startsWith(QStringLiteral("QtWidgets/"))) return true;
  return widgets.contains(inc.to);
}

// Every group of names that reach each other (a cycle), each as "a → b → … → a"; empty when the graph has none.
QString findCycle(const std::map<QString, QSet<QString>>& graph) {
  // The neighbours of a name, sorted because a QSet has no fixed order; without that the reported
  // path could change between runs. A name that is only pointed at has no entry in the graph and
  // gets an empty list.
  auto next = [&](const QString& n) {
    auto it = graph.find(n);
    QStringList out = it == graph.end() ? QStringList() : QStringList(it->second.begin(), it->second.end());
    out.sort();
    return out;
  };
  // Tarjan's strongly connected components.
  std::map<QString, int> index, low;
  // True while a name is on `stack`, that is, while its group is not closed yet.
  std::map<QString, bool> onStack;
  QStringList stack, cycles;
  int counter = 0;
  // `index` is the order of discovery and `low` the smallest index known to be reachable within
  // the open group. A name whose two numbers are still equal after its neighbours were visited is
  // the first one found of its group. It is a std::function because it calls itself.
  std::function<void(const QString&)> connect = [&](const QString& v) {
    index[v] = low[v] = counter++;
    stack.append(v);
    onStack[v] = true;
    for (const QString& w : next(v)) {
      if (!index.count(w)) {
        connect(w);
        low[v] = std::min(low[v], low[w]);
      } else if (onStack[w]) {
        // A neighbour already off the stack belongs to a closed group that cannot lead back here,
        // so it must not lower `low`.
        low[v] = std::min(low[v], index[w]);
      }
    }
    if (low[v] != index[v]) return;
    // The group is everything above v on the stack, v included. Prepending keeps the order of
    // discovery, with v first.
    QStringList group;
    QString w;
    do {
      w = stack.takeLast();
      onStack[w] = false;
      group.prepend(w);
    } while (w != v);
    // A name alone is no cycle; this also leaves out a name that points only at itself.
    if (group.size() < 2) return;
    // One path around the group, from its first name.
    QStringList path{group.first()};
    const QSet<QString> members(group.begin(), group.end());
    // Depth-first search for a way back to the first name, staying inside the group and undoing
    // each step that leads nowhere. One exists, since all members reach each other. The path shown
    // need not pass through each member: with a → b, a → c, b → a and c → a it reads "a → b → a".
    std::function<bool(const QString&)> walk = [&](const QString& n) {
      for (const QString& m : next(n)) {
        if (!members.contains(m)) continue;
        // Must come before the test for names already on the path, because the first name is on it
        // from the start and the walk could never close.
        if (m == path.first()) return true;
        if (path.contains(m)) continue;
        path.append(m);
        if (walk(m)) return true;
        path.removeLast();
      }
      return false;
    };
    walk(path.first());
    cycles.append(path.join(QStringLiteral(" → ")) + QStringLiteral(" → ") + path.first());
  };
  // One start does not reach the whole graph, so each name not yet numbered starts a search of its
  // own. The map gives them in sorted order.
  for (const auto& [n, _] : graph)
    if (!index.count(n)) connect(n);
  cycles.sort();
  return cycles.join(QStringLiteral("; "));
}

class Layers : public ::testing::Test {
 protected:
  QString root = vantel::test::sourceDir();
};

// Pins the mapping that both tree checks rest on, with at least one path for each layer; a new top
// folder or a special case in moduleOf() belongs here too.
TEST_F(Layers, ModuleOfTable) {
  struct Case {
    const char* path;
    const char* module;
    int layer;
    bool test;
  };
  const Case cases[] = {
      {"common/vantel_error.h", "common", common, false},
      {"platform/file_io.cpp", "platform", platform, false},
      {"core/copy/verified_copier.cpp", "core/copy", core, false},
      {"core/copy/tests/copy_fixture.h", "core/copy", core, true},
      {"app/import/import_controller.cpp", "app/import", logic, false},
      {"app/screens/import/card_panel.cpp", "app/screens/import", screens, false},
      {"app/screens/import/tests/x_test.cpp", "app/screens/import", screens, true},
      {"app/screens/shell/main_window.cpp", "app/screens/shell", screens, false},
      {"app/main.cpp", "app/entry", entry, false},
      {"app/entry/vantel_app.cpp", "app/entry", entry, false},
      {"tools/widget/widget_view.cpp", "tools/widget", entry, false},
      {"tools/braw/braw_tool.cpp", "tools/braw", core, false},
  };
  for (const Case& c : cases) {
    const Module m = moduleOf(QString::fromUtf8(c.path));
    EXPECT_EQ(m.name, QString::fromUtf8(c.module)) << c.path;
    EXPECT_EQ(m.layer, c.layer) << c.path;
    EXPECT_EQ(m.test, c.test) << c.path;
  }
}

// Every include of the tree at root that goes against the layers, and the cycles between its modules.
QStringList includeFaults(const QString& root, const QSet<QString>& widgets) {
  QStringList faults;
  std::map<QString, QSet<QString>> graph;
  // Each include passes through the rules in turn; a `continue` means that the later rules have
  // nothing to say about it. One include can break several rules and then gives several faults.
  for (const QString& rel : sourceFiles(root)) {
    const Module from = moduleOf(rel);
    if (from.layer == none) continue;
    for (const Include& inc : includesOf(root, rel)) {
      if (isWidgetsInclude(inc, widgets)) {
        // Tests may use widgets at any layer. Whatever the answer, a Qt header is no file of ours,
        // so the remaining rules are skipped.
        if (from.layer < screens && !from.test)
          faults << QStringLiteral("%1:%2 includes <%3>: Qt Widgets below the screens (%4 layer)")
                        .arg(rel)
                        .arg(inc.line)
                        .arg(inc.to, QLatin1String(layerName(from.layer)));
        continue;
      }
      if (inc.angled) continue;
      // Our headers are named from the tree's root; a bare name is a neighbour in the same folder.
      const QString target = inc.to.contains(u'/') ? inc.to : QFileInfo(rel).path() + u'/' + inc.to;
      // Has to be caught here: moduleOf() gives these paths layer `none`, and the check further
      // down would let them pass without a word.
      if (target.startsWith(QStringLiteral("tests/support/"))) {
        if (!from.test)
          faults << QStringLiteral("%1:%2 includes the test support %3").arg(rel).arg(inc.line).arg(inc.to);
        continue;
      }
      if (!QFileInfo::exists(root + u'/' + target)) continue;  // a generated header
      // The root model is the entry's: a screen takes the parts it reads, so a reader can see what it depends on.
      if (from.layer == screens && !from.test && target == u"app/root/app_model.h")
        faults << QStringLiteral("%1:%2 includes %3: a screen takes the model's parts, not the whole model")
                      .arg(rel)
                      .arg(inc.line)
                      .arg(inc.to);
      // moduleOf() counts app/root as logic, so the layer comparison below would accept a screen
      // that includes the root model; only the check just above refuses it.
      const Module to = moduleOf(target);
      if (to.layer == none || to.name == from.name) continue;
      if (to.test && !from.test)
        faults << QStringLiteral("%1:%2 includes the test file %3").arg(rel).arg(inc.line).arg(inc.to);
      // Modules of the same layer may include each other one way; the graph is what catches them
      // when they do it both ways. Tests are held to this rule as well.
      if (to.layer > from.layer)
        faults << QStringLiteral("%1:%2 includes %3: %4 (%5) above %6 (%7)")
                      .arg(rel)
                      .arg(inc.line)
                      .arg(inc.to, to.name, QLatin1String(layerName(to.layer)), from.name,
                           QLatin1String(layerName(from.layer)));
      // An upward include from common or platform is reported twice, once by the layer check and
      // once here.
      if (from.layer == platform || from.layer == common) {
        if (to.layer != common || from.layer == common)
          faults << QStringLiteral("%1:%2 includes %3: %4 depends on nothing of ours but the common library")
                        .arg(rel)
                        .arg(inc.line)
                        .arg(inc.to, from.name);
      }
      // Edges from or to test files stay out of the graph, so a test that uses another module's
      // code closes no cycle.
      if (!from.test && !to.test) graph[from.name].insert(to.name);
    }
  }
  const QString cycle = findCycle(graph);
  if (!cycle.isEmpty()) faults << QStringLiteral("modules include each other: ") + cycle;
  return faults;
}

TEST_F(Layers, IncludesGoOneWayWithoutCycles) {
  const QSet<QString> widgets = widgetHeaders();
  // Without the header names most widget includes would go unnoticed and the test would pass for
  // nothing.
  ASSERT_GT(widgets.size(), 100) << "the Qt Widgets headers were not found";
  const QStringList faults = includeFaults(root, widgets);
  EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

// The check itself, on a small tree: a screen left in a logic folder and a logic file that includes a screen are
// both refused; the same files where they belong pass.
TEST_F(Layers, MisplacedScreensAreRefused) {
  const QSet<QString> widgets = widgetHeaders();
  // Writes the files into a temporary folder that lasts as long as the returned pointer, so the
  // caller has to hold it while includeFaults() reads the tree.
  auto tree = [](const std::map<QString, QByteArray>& files) {
    auto dir = std::make_unique<QTemporaryDir>();
    for (const auto& [path, text] : files) {
      const QString file = dir->path() + u'/' + path;
      QDir().mkpath(QFileInfo(file).path());
      QFile f(file);
      if (f.open(QIODevice::WriteOnly)) f.write(text);
    }
    return dir;
  };
  const QByteArray screen = "#include <QWidget>\nclass CardPanel : public QWidget {};\n";
  const QByteArray logic = "#include \"app/screens/import/card_panel.h\"\n";
  // job_step.h is there, though empty, because an include whose target does not exist is skipped
  // as a generated header and would prove nothing.
  const auto sound = tree({{"app/screens/import/card_panel.h", screen},
                           {"app/import/import_controller.cpp", "#include \"app/import/job_step.h\"\n"},
                           {"app/import/job_step.h", ""}});
  EXPECT_TRUE(includeFaults(sound->path(), widgets).isEmpty())
      << includeFaults(sound->path(), widgets).join(u'\n').toStdString();

  // In "app/import/screens/card_panel.h" the folder after app/ is "import", so the file counts as
  // logic despite its "screens" folder. Each of the two files includes <QWidget> once, which makes
  // two faults.
  const auto misplaced = tree({{"app/import/screens/card_panel.h", screen}, {"app/import/card_panel.h", screen}});
  const QStringList inLogic = includeFaults(misplaced->path(), widgets);
  EXPECT_EQ(inLogic.size(), 2) << inLogic.join(u'\n').toStdString();
  for (const QString& fault : inLogic)
    EXPECT_TRUE(fault.contains(QStringLiteral("Qt Widgets below the screens"))) << fault.toStdString();

  // The screen's own <QWidget> is allowed, which leaves a single fault: the include from logic (3)
  // to screens (4).
  const auto upward = tree({{"app/screens/import/card_panel.h", screen}, {"app/import/import_controller.cpp", logic}});
  const QStringList up = includeFaults(upward->path(), widgets);
  ASSERT_EQ(up.size(), 1) << up.join(u'\n').toStdString();
  EXPECT_TRUE(
      up[0].startsWith(QStringLiteral("app/import/import_controller.cpp:1 includes app/screens/import/card_panel.h")))
      << up[0].toStdString();
}

// Target name → the folder of its CMakeLists.txt and what it links, as the module CMake files declare it.
struct Target {
  // Stays empty for a name seen only in target_link_libraries; such a target has no layer and is
  // left out of the check.
  QString folder;
  QStringList libs;
};

// Reads the CMake files as text, without running CMake: each matching call adds to the entry of
// the target named by its first argument, so several calls about one target, even from different
// files, are merged.
std::map<QString, Target> cmakeTargets(const QString& root) {
  std::map<QString, Target> targets;
  // The arguments run to the first closing parenthesis and may span lines.
  static const QRegularExpression call(
      QStringLiteral(R"((vantel_module_dir|vantel_module|add_library|target_link_libraries)\s*\(([^)]*)\))"));
  static const QRegularExpression keyword(
      QStringLiteral("^(LIBS|TEST_LIBS|SOURCES|PUBLIC|PRIVATE|INTERFACE|GUI_TESTS|STATIC|SHARED)$"));
  for (const char* top : {"common", "platform", "core", "app", "tools"}) {
    QDirIterator it(root + u'/' + QLatin1String(top), {QStringLiteral("CMakeLists.txt")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString file = it.next();
      const QString folder = QDir(root).relativeFilePath(QFileInfo(file).path());
      QFile f(file);
      if (!f.open(QIODevice::ReadOnly)) continue;
      QString text = QString::fromUtf8(f.readAll());
      // Comments go first; otherwise a call that is commented out would count, and a parenthesis
      // in a comment would cut a call short.
      text.remove(QRegularExpression(QStringLiteral("#[^\n]*")));
      for (auto m = call.globalMatch(text); m.hasNext();) {
        const auto c = m.next();
        const QStringList words = c.captured(2).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        // A target named through a variable cannot be resolved from the text, so the call is
        // passed over.
        if (words.isEmpty() || words[0].startsWith(u'$')) continue;
        const QString fn = c.captured(1);
        Target& t = targets[words[0]];
        // The layer follows the folder that declares the target, not one that merely adds links to
        // it.
        if (fn != u"target_link_libraries") t.folder = folder;
        // In target_link_libraries the words are libraries from the start; in the other calls
        // nothing is collected until a keyword opens a list.
        QString section = fn == u"target_link_libraries" ? QStringLiteral("LIBS") : QString();
        // "vantel_module(m LIBS a b TEST_LIBS c)" gives m the libraries a and b: TEST_LIBS opens
        // another section, whose words are dropped.
        for (int i = 1; i < words.size(); ++i) {
          if (keyword.match(words[i]).hasMatch()) {
            if (words[i] == u"LIBS" || words[i] == u"TEST_LIBS" || words[i] == u"SOURCES")
              section = words[i];
            else if (fn == u"target_link_libraries" || fn == u"add_library")
              section = QStringLiteral("LIBS");
            continue;
          }
          // What follows the name in add_library is its kind and its source files, not links.
          if (section == u"LIBS" && (fn != u"add_library")) t.libs.append(words[i]);
        }
      }
    }
  }
  return targets;
}

TEST_F(Layers, LinkedModulesGoOneWayWithoutCycles) {
  const auto targets = cmakeTargets(root);
  ASSERT_GT(targets.size(), 5u) << "no module CMake files were read";
  QStringList faults;
  std::map<QString, QSet<QString>> graph;
  // Gives `none` for names that no CMake file read here declares, such as Qt's own targets.
  // moduleOf() drops the last part of a path as the file name, hence the made-up "/x.cpp".
  auto layerOfTarget = [&](const QString& name) {
    auto it = targets.find(name);
    if (it == targets.end() || it->second.folder.isEmpty()) return int(none);
    return moduleOf(it->second.folder + QStringLiteral("/x.cpp")).layer;
  };
  for (const auto& [name, t] : targets) {
    if (t.folder.isEmpty() || t.folder.contains(QStringLiteral("/tests"))) continue;
    const int from = moduleOf(t.folder + QStringLiteral("/x.cpp")).layer;
    if (from == none) continue;
    for (const QString& lib : t.libs) {
      // Comes before the lookup of the library's layer, which would skip the Qt targets as
      // unknown.
      if ((lib == u"Qt6::Widgets" || lib == u"Qt6::MultimediaWidgets") && from < screens)
        faults << QStringLiteral("%1 (%2) links %3 below the screens").arg(name, t.folder, lib);
      const int to = layerOfTarget(lib);
      if (to == none) continue;
      // The nodes here are targets, not modules, so two targets of one folder that link each other
      // are reported too.
      graph[name].insert(lib);
      if (to > from)
        faults << QStringLiteral("%1 (%2) links %3 of a higher layer (%4 above %5)")
                      .arg(name, t.folder, lib, QLatin1String(layerName(to)), QLatin1String(layerName(from)));
      if ((from == platform || from == common) && to != common)
        faults << QStringLiteral("%1 links %2: it depends on nothing of ours but the common library").arg(name, lib);
    }
  }
  const QString cycle = findCycle(graph);
  if (!cycle.isEmpty()) faults << QStringLiteral("targets link each other: ") + cycle;
  EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

TEST_F(Layers, CycleFinderTable) {
  EXPECT_TRUE(findCycle({{"a", {"b"}}, {"b", {"c"}}}).isEmpty());
  EXPECT_EQ(findCycle({{"a", {"b"}}, {"b", {"a"}}}), QStringLiteral("a → b → a"));
  // a, b and c get the indexes 0, 1 and 2. c finds b still on the stack and takes low 1, b takes
  // it over and closes the group b, c; a is then left alone and is not reported.
  EXPECT_EQ(findCycle({{"a", {"b"}}, {"b", {"c"}}, {"c", {"b"}}}), QStringLiteral("b → c → b"));
  // Two separate groups give two paths, sorted and joined by "; ".
  EXPECT_EQ(findCycle({{"a", {"b"}}, {"b", {"a"}}, {"c", {"d"}}, {"d", {"c"}}}),
            QStringLiteral("a → b → a; c → d → c"));
}

}  // namespace
