#include "core/ingest/clip_camera.h"

#include "core/ingest/card_inspector.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

namespace ClipCamera {

namespace {

QString joined(QString maker, const QString& model) {
  // Sony's XML writes "Sony" where its photos' EXIF, read by exiftool, write "SONY": one camera, one text.
  if (maker.compare(QLatin1String("Sony"), Qt::CaseInsensitive) == 0) maker = QStringLiteral("SONY");
  if (maker.isEmpty() || model.contains(maker, Qt::CaseInsensitive)) return model;
  return maker + QLatin1Char(' ') + model;
}

std::optional<QString> fromFile(const QString& path) {
  QFile f(path);
  // A clip's metadata file is a few kilobytes; anything far larger is not one.
  if (f.size() > 4'000'000 || !f.open(QIODevice::ReadOnly)) return std::nullopt;
  return fromXml(f.readAll());
}

std::optional<QString> fromFolder(const QDir& folder, const QString& stem) {
  const QStringList names = folder.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);  // any case
  for (const QString& name : names)
    // Compared as text, not in the pattern: a clip's name may hold "*", "?" or "[", which a pattern reads as
    // wildcards matching another clip's file.
    if (name.startsWith(stem, Qt::CaseInsensitive))
      if (auto model = fromFile(folder.filePath(name))) return model;
  return std::nullopt;
}

bool isCameraRoot(const QString& name) {
  for (const QString& folder : CardInspector::cameraFolders())
    if (name == folder.section(QLatin1Char('/'), 0, 0)) return true;
  return false;
}

}  // namespace

std::optional<QString> fromXml(const QByteArray& xml) {
  QXmlStreamReader reader(xml);
  QString maker, model;
  while (!reader.atEnd()) {
    if (!reader.readNextStartElement()) continue;
    const QString name = reader.name().toString().toLower();
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute& a : attributes) {
      const QString key = a.name().toString().toLower();
      if (key == u"modelname" && model.isEmpty())
        model = a.value().toString().trimmed();
      else if (key == u"manufacturer" && maker.isEmpty())
        maker = a.value().toString().trimmed();
    }
    if (name == u"modelname" && model.isEmpty())
      model = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
    else if (name == u"manufacturer" && maker.isEmpty())
      maker = reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
  }
  if (reader.hasError() && reader.error() != QXmlStreamReader::PrematureEndOfDocumentError && model.isEmpty())
    return std::nullopt;
  if (model.isEmpty()) return std::nullopt;
  return joined(maker, model);
}

std::optional<QString> find(const QString& clipPath) {
  const QFileInfo clip(clipPath);
  const QString stem = clip.completeBaseName();
  const QDir folder = clip.dir();
  if (!stem.isEmpty()) {
    if (auto model = fromFolder(folder, stem)) return model;
    QDir parent = folder;
    if (parent.cdUp())
      for (const QString& beside : parent.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (beside != folder.dirName())
          if (auto model = fromFolder(QDir(parent.filePath(beside)), stem)) return model;
  }

  // Folder names count only inside the camera folder, never the computer's own folders above the card.
  const QStringList parts = QDir::cleanPath(clip.absolutePath()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  qsizetype top = -1;
  for (qsizetype i = parts.size() - 1; i >= 0; --i)
    if (isCameraRoot(parts[i])) top = i;
  if (top < 0) return std::nullopt;
  for (qsizetype i = parts.size() - 1; i > top; --i)
    if (CardInspector::shortCameraName(parts[i], CardInspector::defaultShortNames())) return parts[i];
  return std::nullopt;
}

}  // namespace ClipCamera
