#include "core/ingest/premiere_xml.h"

#include "common/xml_text.h"

#include <QFileInfo>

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

QString element(const QString& tag, const QString& content) {
  return u'<' + tag + u'>' + content + QStringLiteral("</") + tag + u'>';
}
QString element(const QString& tag, const QString& id, const QString& content) {
  return u'<' + tag + QStringLiteral(" id=\"") + id + QStringLiteral("\">") + content + QStringLiteral("</") + tag +
         u'>';
}

qint64 frameCount(const PremiereXML::Clip& clip, int timebase) {
  if (!clip.duration) return 0;
  const double frames = std::round(*clip.duration * (clip.fps ? *clip.fps : double(timebase)));
  if (!(frames >= 2)) return 1;  // also catches NaN
  return frames >= 9e18 ? qint64(9e18) : qint64(frames);
}

QString clipXML(const PremiereXML::Clip& clip, int id) {
  const QString n = QString::number(id);
  const QString name = element(QStringLiteral("name"), XmlText::escape(fileName(clip.path)));
  const PremiereXML::Rate r = PremiereXML::rate(clip.fps);
  const QString rate = element(QStringLiteral("rate"),
                               element(QStringLiteral("timebase"), QString::number(r.timebase)) +
                                   element(QStringLiteral("ntsc"), r.ntsc ? QStringLiteral("TRUE") : QStringLiteral("FALSE")));
  const QString duration = element(QStringLiteral("duration"), QString::number(frameCount(clip, r.timebase)));
  QString file = name + element(QStringLiteral("pathurl"), XmlText::escape(PremiereXML::pathURL(clip.path))) + rate + duration;
  if (clip.width && clip.height)
    file += element(QStringLiteral("media"),
                    element(QStringLiteral("video"),
                            element(QStringLiteral("samplecharacteristics"),
                                    element(QStringLiteral("width"), QString::number(*clip.width)) +
                                        element(QStringLiteral("height"), QString::number(*clip.height)))));
  const QString item = element(QStringLiteral("clipitem"), QStringLiteral("clipitem-") + n,
                               name + element(QStringLiteral("file"), QStringLiteral("file-") + n, file));
  QString body = name + duration + rate +
                 element(QStringLiteral("media"),
                         element(QStringLiteral("video"), element(QStringLiteral("track"), item)));
  if (!clip.keywords.isEmpty())
    body += element(QStringLiteral("logginginfo"),
                    element(QStringLiteral("lognote"), XmlText::escape(clip.keywords.join(QStringLiteral(", ")))));
  return element(QStringLiteral("clip"), QStringLiteral("clip-") + n, body) + u'\n';
}

QString tree(const Bins& bins, const QString& prefix, int& ids) {
  QString out;
  QList<PremiereXML::Clip> clips = bins.value(prefix);
  std::stable_sort(clips.begin(), clips.end(), [](const PremiereXML::Clip& a, const PremiereXML::Clip& b) {
    return codePointLess(fileName(a.path), fileName(b.path));
  });
  for (const PremiereXML::Clip& clip : clips) out += clipXML(clip, ++ids);

  QStringList children;
  for (auto it = bins.cbegin(); it != bins.cend(); ++it) {
    const QString& key = it.key();
    if (key == prefix) continue;
    QString rest;
    if (prefix.isEmpty()) rest = key;
    else if (key.startsWith(prefix + u'/')) rest = key.mid(prefix.size() + 1);
    else continue;
    const QStringList pieces = rest.split(u'/', Qt::SkipEmptyParts);
    if (!pieces.isEmpty() && !children.contains(pieces.first())) children.append(pieces.first());
  }
  std::sort(children.begin(), children.end(), codePointLess);
  for (const QString& child : children) {
    out += QStringLiteral("<bin>") + element(QStringLiteral("name"), XmlText::escape(child)) + QStringLiteral("<children>\n");
    out += tree(bins, prefix.isEmpty() ? child : prefix + u'/' + child, ids);
    out += QStringLiteral("</children></bin>\n");
  }
  return out;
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
  // The characters a URL path may hold as they are; everything else as %XX of its UTF-8 bytes.
  const QString absolute = QFileInfo(path).isAbsolute() ? path : QFileInfo(path).absoluteFilePath();
  const QString url = QStringLiteral("file://") +
                      QString::fromLatin1(absolute.toUtf8().toPercentEncoding(QByteArrayLiteral("!$&'()*+,/:;=@")));
  return url.startsWith(QStringLiteral("file:///")) ? QStringLiteral("file://localhost/") + url.mid(8) : url;
}

QString document(const QString& title, const QMap<QString, QList<Clip>>& bins) {
  // Bin paths with empty pieces ("a//b", "a/") name the same bin as their clean form; without this their clips
  // would never be written.
  Bins clean;
  for (auto it = bins.cbegin(); it != bins.cend(); ++it)
    clean[it.key().split(u'/', Qt::SkipEmptyParts).join(u'/')] += it.value();
  int ids = 0;
  return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>\n<xmeml version=\"4\">\n") +
         QStringLiteral("<bin>") + element(QStringLiteral("name"), XmlText::escape(title)) + QStringLiteral("<children>\n") +
         tree(clean, QString(), ids) + QStringLiteral("</children></bin>\n</xmeml>\n");
}

}  // namespace PremiereXML
