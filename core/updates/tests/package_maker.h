#pragma once

// Tar packages made the way the tests need them, by python's tarfile: an installed tree, or single entries that a
// sound archive never holds.
#include "tests/support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace package {

// Each entry: {"name", "type": "file"|"dir"|"symlink"|"hardlink"|"fifo"|"chardev", "data", "target", "mode"}.
inline bool make(const QString& tarPath, const QJsonArray& entries) {
  const QString script = QStringLiteral(R"PY(
import io, json, sys, tarfile
entries = json.loads(sys.argv[2])
with tarfile.open(sys.argv[1], "w:gz" if sys.argv[1].endswith(".gz") else "w", format=tarfile.GNU_FORMAT) as t:
    for e in entries:
        info = tarfile.TarInfo(e["name"])
        info.mode = int(e.get("mode", "644"), 8)
        kind = e.get("type", "file")
        data = None
        if kind == "file":
            data = e.get("data", "").encode()
            if "zeros" in e:
                data = bytes(int(e["zeros"]))
            if "size" in e:
                data = bytes((i * 7919) % 251 for i in range(int(e["size"])))
            info.size = len(data)
        elif kind == "dir":
            info.type = tarfile.DIRTYPE
        elif kind == "symlink":
            info.type = tarfile.SYMTYPE
            info.linkname = e["target"]
        elif kind == "hardlink":
            info.type = tarfile.LNKTYPE
            info.linkname = e["target"]
        elif kind == "fifo":
            info.type = tarfile.FIFOTYPE
        elif kind == "chardev":
            info.type = tarfile.CHRTYPE
        t.addfile(info, io.BytesIO(data) if data is not None else None)
)PY");
  QByteArray out;
  return vantel::test::runProgram(QStringLiteral("python3"),
                                  {QStringLiteral("-c"), script, tarPath,
                                   QString::fromUtf8(QJsonDocument(entries).toJson())},
                                  &out) == 0;
}

inline QJsonObject file(const QString& name, const QString& data, const char* mode = "644") {
  return {{"name", name}, {"data", data}, {"mode", QLatin1String(mode)}};
}

// An installed tree of build `build`: the program (a shell script with this body), the version file, and padding
// that makes the package more than a megabyte, as a real build is.
inline QJsonArray tree(qint64 build, const QString& programBody, qint64 padding = 1100000) {
  QJsonArray entries;
  entries.append(QJsonObject{{"name", "./bin"}, {"type", "dir"}, {"mode", "755"}});
  entries.append(file(QStringLiteral("./bin/vantel-studio"), QStringLiteral("#!/bin/sh\n") + programBody, "755"));
  entries.append(
      file(QStringLiteral("./share/vantel-studio/version.json"),
           QStringLiteral(R"({"id": "studio.vantel.VantelStudio", "build": %1, "version": "9.%1"})").arg(build)));
  entries.append(QJsonObject{{"name", "./lib/libvantel-padding.so"}, {"size", QString::number(padding)}});
  entries.append(
      QJsonObject{{"name", "./lib/libvantel.so.1"}, {"type", "symlink"}, {"target", "libvantel-padding.so"}});
  return entries;
}

}  // namespace package
