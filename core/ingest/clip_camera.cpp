#include "core/ingest/clip_camera.h"

#include "core/ingest/card_inspector.h"
#include "core/ingest/detached_call.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace ClipCamera {

namespace {

QString joined(QString maker, const QString& model) {
  // Sony's XML writes "Sony" where its photos' EXIF, read by exiftool, write "SONY": one camera, one text.
  if (maker.compare(QLatin1String("Sony"), Qt::CaseInsensitive) == 0) maker = QStringLiteral("SONY");
  if (maker.isEmpty() || model.contains(maker, Qt::CaseInsensitive)) return model;
  return maker + QLatin1Char(' ') + model;
}

// What is being read, for the message when it does not answer.
using Reading = std::function<void(const QString& path)>;

std::optional<QString> fromFile(const QString& path, const Reading& reading) {
  reading(path);
  QFile f(path);
  // A clip's metadata file is a few kilobytes; anything far larger is not one.
  if (f.size() > 4'000'000 || !f.open(QIODevice::ReadOnly)) return std::nullopt;
  return fromXml(f.readAll());
}

std::optional<QString> fromFolder(const QDir& folder, const QString& stem, const Reading& reading) {
  reading(folder.path());
  const QStringList names = folder.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);  // any case
  for (const QString& name : names)
    // Compared as text, not in the pattern: a clip's name may hold "*", "?" or "[", which a pattern reads as
    // wildcards matching another clip's file.
    if (name.startsWith(stem, Qt::CaseInsensitive))
      if (auto model = fromFile(folder.filePath(name), reading)) return model;
  return std::nullopt;
}

bool isCameraRoot(const QString& name) {
  for (const QString& folder : CardInspector::cameraFolders())
    if (name == folder.section(QLatin1Char('/'), 0, 0)) return true;
  return false;
}

std::optional<QString> findNow(const QString& clipPath, const Reading& reading) {
  const QFileInfo clip(clipPath);
  const QString stem = clip.completeBaseName();
  const QDir folder = clip.dir();
  if (!stem.isEmpty()) {
    if (auto model = fromFolder(folder, stem, reading)) return model;
    QDir parent = folder;
    if (parent.cdUp()) {
      reading(parent.path());
      for (const QString& beside : parent.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (beside != folder.dirName())
          if (auto model = fromFolder(QDir(parent.filePath(beside)), stem, reading)) return model;
    }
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

// One search, shared with the thread that reads.
struct Search : DetachedCall<std::optional<QString>> {
  QString reading;
};

}  // namespace

ReadNotAnswering::ReadNotAnswering(const QString& name)
    : VantelError(QStringLiteral("La lecture de « ") + name +
                  QStringLiteral(" » ne répond pas : la carte ou son lecteur a cessé de répondre. Rebranche la "
                                 "carte, ou essaie un autre lecteur, puis réessaie ; ne la formate pas.")),
      name(name) {}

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

std::optional<QString> find(const QString& clipPath, double timeLimit) {
  // A card on a reader that stops answering holds a read for ever: the search runs on a thread of its own that the
  // caller gives up past the limit, so the card's other files are still read.
  auto search = std::make_shared<Search>();
  search->reading = clipPath;
  startDetached(search, [clipPath](Search& s) {
    return findNow(clipPath, [&s](const QString& path) {
      std::lock_guard lock(s.lock);
      s.reading = path;
    });
  });
  std::unique_lock lock(search->lock);
  if (!search->ended.wait_for(lock, std::chrono::duration<double>(timeLimit), [&search] { return search->done; }))
    throw ReadNotAnswering(QFileInfo(search->reading).fileName());
  return search->take();
}

}  // namespace ClipCamera
