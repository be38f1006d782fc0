/*
 * Writes a small fake Resolve to disk and reads back what it was asked to do, so that tests can
 * run a scripting process without the application. install() lays out the folders and files, with
 * the Python module taken from moduleText(). A run of that module leaves its requests and saved
 * project state in the log folder, which state() and requests() parse afterwards. VANTEL_STUB_LOG
 * must therefore name the same folder that is passed to those two readers.
 */
#pragma once

// A stand-in DaVinci Resolve install for tests: "bin/resolve", the scripting library file and a scripting module
// "DaVinciResolveScript" that keeps its projects in "<log>/state.json" and copies each request it was run with to
// "<log>/requests/<n>.json". The environment chooses how it answers:
//   VANTEL_STUB_RESOLVE = ok (default) | autre_projet (another project is open) | garbage | silent | slow
//   VANTEL_STUB_EXIT    = the exit status of garbage and silent (default 0)
//   VANTEL_STUB_LOG     = the log folder

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace ResolveStub {

// Importing the module already does the work that depends on the mode. It loads the state, copies
// the request named by the first argument, and only then exits for garbage and silent or sleeps
// for slow, so the request is on record in these modes too. Later calls change the state in
// memory; it reaches state.json only through SaveProject or ExportProject, and a run that ends
// before either leaves the file as it was.
inline const char* moduleText() {
  // A raw string, so the \n in the Python text stays an escape for Python to read. In an ordinary
  // literal it would become a real line break inside a quoted Python string, which is a syntax
  // error.
  return R"PY(import json, os, sys, time

MODE = os.environ.get("VANTEL_STUB_RESOLVE", "ok")
LOG = os.environ["VANTEL_STUB_LOG"]
STATE = os.path.join(LOG, "state.json")


def _load():
    try:
        with open(STATE, encoding="utf-8") as f:
            return json.load(f)
    except OSError:
        return {"current": None, "database": None, "projects": {}}


state = _load()
if MODE == "autre_projet":
    state["current"] = "Autre projet"
    state["projects"].setdefault("Autre projet", {"settings": {}, "bins": {}, "keywords": {}, "proxies": {},
                                                  "colours": {}})


def _save():
    with open(STATE + ".tmp", "w", encoding="utf-8") as f:
        json.dump(state, f, ensure_ascii=False, indent=1, sort_keys=True)
    os.replace(STATE + ".tmp", STATE)


requests = os.path.join(LOG, "requests")
os.makedirs(requests, exist_ok=True)
if len(sys.argv) > 1:
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    with open(os.path.join(requests, "%d.json" % len(os.listdir(requests))), "wb") as f:
        f.write(data)

if MODE == "garbage":
    print("Traceback (most recent call last):\n  <stub> ça casse", flush=True)
    os._exit(int(os.environ.get("VANTEL_STUB_EXIT", "0")))
if MODE == "silent":
    os._exit(int(os.environ.get("VANTEL_STUB_EXIT", "0")))
if MODE == "slow":
    time.sleep(600)


class Item:
    def __init__(self, project, path):
        self.p, self.path = project, path

    def GetClipProperty(self, key):
        return self.path if key == "File Path" else ""

    def SetMetadata(self, key, value):
        self.p["keywords"][self.path] = value
        return True

    def LinkProxyMedia(self, proxy):
        self.p["proxies"][self.path] = proxy
        return True

    def SetClipColor(self, colour):
        self.p["colours"][self.path] = colour
        return True

    def ClearClipColor(self):
        self.p["colours"].pop(self.path, None)
        return True


class Folder:
    def __init__(self, project, path):
        self.p, self.path = project, path
        project["bins"].setdefault(path, [])

    def GetName(self):
        return self.path.split("/")[-1]

    def GetSubFolderList(self):
        prefix = self.path + "/" if self.path else ""
        names = sorted({b[len(prefix):].split("/")[0] for b in self.p["bins"] if b.startswith(prefix) and b != self.path
                        and b[len(prefix):]})
        return [Folder(self.p, prefix + n) for n in names]

    def GetClipList(self):
        return [Item(self.p, c) for c in self.p["bins"][self.path]]


class Pool:
    def __init__(self, project):
        self.p, self.current = project, Folder(project, "")

    def GetRootFolder(self):
        return Folder(self.p, "")

    def AddSubFolder(self, parent, name):
        return Folder(self.p, (parent.path + "/" if parent.path else "") + name)

    def SetCurrentFolder(self, folder):
        self.current = folder
        return True

    def ImportMedia(self, paths):
        self.p["bins"][self.current.path].extend(paths)
        return [Item(self.p, c) for c in paths]


class Project:
    def __init__(self, name):
        self.name, self.p = name, state["projects"][name]

    def GetName(self):
        return self.name

    def SetSetting(self, key, value):
        self.p["settings"][key] = value
        return True

    def GetMediaPool(self):
        return Pool(self.p)


class Manager:
    def GetCurrentProject(self):
        return Project(state["current"]) if state["current"] else None

    def GetCurrentDatabase(self):
        return state["database"]

    def SetCurrentDatabase(self, wanted):
        state["database"] = wanted
        return True

    def LoadProject(self, name):
        if name not in state["projects"]:
            return None
        state["current"] = name
        return Project(name)

    def CreateProject(self, name):
        state["projects"][name] = {"settings": {}, "bins": {}, "keywords": {}, "proxies": {}, "colours": {},
                                   "database": state["database"]}
        state["current"] = name
        return Project(name)

    def SaveProject(self):
        _save()
        return True

    def ExportProject(self, name, path):
        with open(path, "w") as f:
            f.write(name)
        _save()
        return True


class Resolve:
    def GetProjectManager(self):
        return Manager()


def scriptapp(name):
    return Resolve() if name == "Resolve" else None
)PY";
}

// Makes the install under `root` (the path table's root).
inline bool install(const QString& root) {
  const QDir dir(root);
  // mkpath creates the parents as well and succeeds on a folder that already exists, so installing
  // twice under the same root works.
  for (const char* folder : {"bin", "libs/Fusion", "Developer/Scripting/Modules"})
    if (!dir.mkpath(QString::fromLatin1(folder))) return false;
  // Comparing the size written catches a partial write, and lets the empty library file through,
  // where 0 bytes written equal 0 wanted. Truncating keeps no tail of an older, longer file.
  auto put = [&](const QString& name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
  };
  // The program only sleeps, which gives a process that stays alive for a while. The library file
  // is empty: it can be found by its path but not loaded.
  if (!put(QStringLiteral("bin/resolve"), "#!/usr/bin/python3\nimport time\ntime.sleep(300)\n") ||
      !put(QStringLiteral("libs/Fusion/fusionscript.so"), QByteArray()) ||
      !put(QStringLiteral("Developer/Scripting/Modules/DaVinciResolveScript.py"), moduleText()))
    return false;
  // A newly written file is not executable, so without this the program could not be started
  // through its first line.
  return QFile::setPermissions(dir.filePath(QStringLiteral("bin/resolve")),
                               QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// What the stub holds after its runs: {"current", "database", "projects": {name: {settings, bins, keywords,
// proxies, colours}}}.
inline QJsonObject state(const QString& log) {
  QFile file(QDir(log).filePath(QStringLiteral("state.json")));
  // No file means that nothing was saved yet, and gives an empty object. Text that is not a JSON
  // object gives the same, so a test should look for the keys it expects.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

// The requests the stub was run with, oldest first.
inline QList<QJsonObject> requests(const QString& log) {
  QList<QJsonObject> all;
  // The module names each copy by the number of files already there: 0.json, 1.json, 2.json. With
  // no gaps, the first name that cannot be opened marks the end.
  for (int n = 0;; ++n) {
    QFile file(QDir(log).filePath(QStringLiteral("requests/%1.json").arg(n)));
    if (!file.open(QIODevice::ReadOnly)) return all;
    // A request that does not parse is kept as an empty object, so the position in the list still
    // matches the run.
    all.append(QJsonDocument::fromJson(file.readAll()).object());
  }
}

}  // namespace ResolveStub
