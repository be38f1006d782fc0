#include "core/ingest/premiere_xml.h"

#include "common/xml_text.h"
#include "platform/fs_name.h"

#include <QFileInfo>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>

namespace {

using Bins = QMap<QString, QList<PremiereXML::Clip>>;

// Code-point order of two texts (UTF-16 unit order differs from it only above U+E000).
bool codePointLess(const QString& a, const QString& b) {
  const auto key = [](QChar c) {
    const char16_t u = c.unicode();
    return c.isSurrogate() ? u + 0x2000 : (u >= 0xE000 ? u - 0x800 : u);
  };
  return std::lexicographical_compare(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                                      [&](QChar x, QChar y) { return key(x) < key(y); });
}

QString fileName(const QString& path) { return path.mid(path.lastIndexOf(u'/') + 1); }

qint64 frameCount(const PremiereXML::Clip& clip, int timebase) {
  if (!clip.duration) return 0;
  const double frames = std::round(*clip.duration * (clip.fps ? *clip.fps : double(timebase)));
  if (!(frames >= 2)) return 1;  // also catches NaN
  return frames >= 9e18 ? qint64(9e18) : qint64(frames);
}

void writeRate(QXmlStreamWriter& xml, const PremiereXML::Rate& r) {
  xml.writeStartElement(QStringLiteral("rate"));
  xml.writeTextElement(QStringLiteral("timebase"), QString::number(r.timebase));
  xml.writeTextElement(QStringLiteral("ntsc"), r.ntsc ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
  xml.writeEndElement();
}

// The clip as Premiere reads it: its name, length and rate, and one track holding the clip item of its file.
void writeClip(QXmlStreamWriter& xml, const PremiereXML::Clip& clip, int id) {
  const QString n = QString::number(id);
  const QString name = fileName(clip.path);
  const PremiereXML::Rate r = PremiereXML::rate(clip.fps);
  const QString duration = QString::number(frameCount(clip, r.timebase));

  xml.writeStartElement(QStringLiteral("clip"));
  xml.writeAttribute(QStringLiteral("id"), QStringLiteral("clip-") + n);
  XmlText::writeTextElement(xml, QStringLiteral("name"), name);
  xml.writeTextElement(QStringLiteral("duration"), duration);
  writeRate(xml, r);
  xml.writeStartElement(QStringLiteral("media"));
  xml.writeStartElement(QStringLiteral("video"));
  xml.writeStartElement(QStringLiteral("track"));
  xml.writeStartElement(QStringLiteral("clipitem"));
  xml.writeAttribute(QStringLiteral("id"), QStringLiteral("clipitem-") + n);
  XmlText::writeTextElement(xml, QStringLiteral("name"), name);
  xml.writeStartElement(QStringLiteral("file"));
  xml.writeAttribute(QStringLiteral("id"), QStringLiteral("file-") + n);
  XmlText::writeTextElement(xml, QStringLiteral("name"), name);
  XmlText::writeTextElement(xml, QStringLiteral("pathurl"), PremiereXML::pathURL(clip.path));
  writeRate(xml, r);
  xml.writeTextElement(QStringLiteral("duration"), duration);
  if (clip.width && clip.height) {
    xml.writeStartElement(QStringLiteral("media"));
    xml.writeStartElement(QStringLiteral("video"));
    xml.writeStartElement(QStringLiteral("samplecharacteristics"));
    xml.writeTextElement(QStringLiteral("width"), QString::number(*clip.width));
    xml.writeTextElement(QStringLiteral("height"), QString::number(*clip.height));
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndElement();
  }
  xml.writeEndElement();  // file
  xml.writeEndElement();  // clipitem
  xml.writeEndElement();  // track
  xml.writeEndElement();  // video
  xml.writeEndElement();  // media
  if (!clip.keywords.isEmpty()) {
    xml.writeStartElement(QStringLiteral("logginginfo"));
    XmlText::writeTextElement(xml, QStringLiteral("lognote"), clip.keywords.join(QStringLiteral(", ")));
    xml.writeEndElement();
  }
  xml.writeEndElement();
  xml.writeCharacters(QStringLiteral("\n"));
}

// A bin's start, up to where its clips and bins go; each bin and clip on a line of its own.
void startBin(QXmlStreamWriter& xml, const QString& name) {
  xml.writeStartElement(QStringLiteral("bin"));
  XmlText::writeTextElement(xml, QStringLiteral("name"), name);
  xml.writeStartElement(QStringLiteral("children"));
  xml.writeCharacters(QStringLiteral("\n"));
}

void endBin(QXmlStreamWriter& xml) {
  xml.writeEndElement();
  xml.writeEndElement();
  xml.writeCharacters(QStringLiteral("\n"));
}

void writeTree(QXmlStreamWriter& xml, const Bins& bins, const QString& prefix, int& ids) {
  QList<PremiereXML::Clip> clips = bins.value(prefix);
  std::stable_sort(clips.begin(), clips.end(), [](const PremiereXML::Clip& a, const PremiereXML::Clip& b) {
    return codePointLess(fileName(a.path), fileName(b.path));
  });
  for (const PremiereXML::Clip& clip : clips) writeClip(xml, clip, ++ids);

  QStringList children;
  for (auto it = bins.cbegin(); it != bins.cend(); ++it) {
    const QString& key = it.key();
    if (key == prefix) continue;
    QString rest;
    if (prefix.isEmpty())
      rest = key;
    else if (key.startsWith(prefix + u'/'))
      rest = key.mid(prefix.size() + 1);
    else
      continue;
    const QStringList pieces = rest.split(u'/', Qt::SkipEmptyParts);
    if (!pieces.isEmpty() && !children.contains(pieces.first())) children.append(pieces.first());
  }
  std::sort(children.begin(), children.end(), codePointLess);
  for (const QString& child : children) {
    startBin(xml, child);
    writeTree(xml, bins, prefix.isEmpty() ? child : prefix + u'/' + child, ids);
    endBin(xml);
  }
}

}  // namespace

namespace PremiereXML {

Rate rate(std::optional<double> fps) {
  // Rates no camera makes (and NaN or infinity) would overflow the timebase: they count as unknown.
  if (!fps || !(*fps > 0) || !std::isfinite(*fps) || *fps > 1e6) return {};
  const int timebase = int(std::round(*fps));
  return {timebase, std::abs(*fps - timebase) > 0.01};
}

QString pathURL(const QString& path) {
  // The characters a URL path may hold as they are; everything else as %XX of the name's bytes on the disk, so that a
  // name that is not UTF-8 leads to its own file and not to one with a "?" in its place.
  const QString absolute = QFileInfo(path).isAbsolute() ? path : QFileInfo(path).absoluteFilePath();
  const QString url =
      QStringLiteral("file://") +
      QString::fromLatin1(FsName::encode(absolute).toPercentEncoding(QByteArrayLiteral("!$&'()*+,/:;=@")));
  return url.startsWith(QStringLiteral("file:///")) ? QStringLiteral("file://localhost/") + url.mid(8) : url;
}

QString document(const QString& title, const QMap<QString, QList<Clip>>& bins) {
  // Bin paths with empty pieces ("a//b", "a/") name the same bin as their clean form; without this their clips
  // would never be written.
  Bins clean;
  for (auto it = bins.cbegin(); it != bins.cend(); ++it)
    clean[it.key().split(u'/', Qt::SkipEmptyParts).join(u'/')] += it.value();
  int ids = 0;
  QByteArray out;
  QXmlStreamWriter xml(&out);
  xml.writeStartDocument();
  xml.writeCharacters(QStringLiteral("\n"));
  xml.writeDTD(QStringLiteral("<!DOCTYPE xmeml>"));
  xml.writeCharacters(QStringLiteral("\n"));
  xml.writeStartElement(QStringLiteral("xmeml"));
  xml.writeAttribute(QStringLiteral("version"), QStringLiteral("4"));
  xml.writeCharacters(QStringLiteral("\n"));
  startBin(xml, title);
  writeTree(xml, clean, QString(), ids);
  endBin(xml);
  xml.writeEndDocument();  // closes <xmeml> and ends its line
  return QString::fromUtf8(out);
}

}  // namespace PremiereXML
