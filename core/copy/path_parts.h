#pragma once

#include <QString>

// A "/"-separated relative path cut into its folder, the stem of its last component and that component's extension.
// A leading dot does not start an extension (".hidden" has none), nor does a trailing one.
struct PathParts {
  QString folder;  // empty for a bare name
  QString stem;
  QString extension;  // without the dot

  static PathParts of(const QString& path) {
    PathParts p;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = slash >= 0 ? path.mid(slash + 1) : path;
    if (slash >= 0) p.folder = path.left(slash);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && dot < name.size() - 1) {
      p.stem = name.left(dot);
      p.extension = name.mid(dot + 1);
    } else {
      p.stem = name;
    }
    return p;
  }

  // folder/stem.extension, leaving out the empty parts.
  static QString join(const QString& folder, const QString& stem, const QString& extension) {
    const QString name = extension.isEmpty() ? stem : stem + QLatin1Char('.') + extension;
    return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
  }
};
