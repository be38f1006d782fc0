#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The xmeml (version 4) document that hands an import's clips to Premiere Pro: one top bin named after the
// import, nested bins for the folders of the copied files, one clip per file.
namespace PremiereXML {

struct Clip {
  QString path;                    // absolute path of the copied file
  std::optional<double> duration;  // seconds
  std::optional<double> fps;
  std::optional<int> width;
  std::optional<int> height;
  QStringList keywords;

  friend bool operator==(const Clip&, const Clip&) = default;
};

// `bins` maps a "/"-separated bin path (the empty path is the top bin) to its clips.
QString document(const QString& title, const QMap<QString, QList<Clip>>& bins);

struct Rate {
  int timebase = 25;
  bool ntsc = false;
  friend bool operator==(const Rate&, const Rate&) = default;
};
// Timebase and NTSC flag of a frame rate: 25 and false when it is unknown.
Rate rate(std::optional<double> fps);

// The file URL of an absolute path as Premiere expects it ("file://localhost/…"), before XML escaping.
QString pathURL(const QString& path);

}  // namespace PremiereXML
