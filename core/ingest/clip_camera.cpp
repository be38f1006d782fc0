#include "core/ingest/clip_camera.h"

#include "core/ingest/card_inspector.h"
#include "core/ingest/detached_call.h"
#include "platform/file_io.h"
#include "platform/folder_entries.h"

#include <QDir>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <algorithm>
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
  // A clip's metadata file is a few kilobytes; anything far larger is not one.
  constexpr qint64 largest = 4'000'000;
  try {
    FileHandle f = FileHandle::openRead(path);
    if (f.sizeAtOpen() > largest) return std::nullopt;
    QByteArray xml(f.sizeAtOpen(), Qt::Uninitialized);
    xml.resize(f.read(xml.data(), xml.size()));
    return fromXml(xml);
  } catch (const FileError&) {
    return std::nullopt;
  }
}

// The entries of a folder by their names' bytes, hidden ones left out, in name order: Qt's listing leaves out a
// name that is not UTF-8, and a card copied into a folder named in Latin-1 is read through such paths.
QList<FolderEntries::Entry> visible(const QString& folder) {
  QList<FolderEntries::Entry> out = FolderEntries::of(folder).value_or(QList<FolderEntries::Entry>());
  out.removeIf([](const FolderEntries::Entry& e) { return e.name.startsWith(QLatin1Char('.')); });
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return out;
}

std::optional<QString> fromFolder(const QString& folder, const QString& stem, const Reading& reading) {
  reading(folder);
  for (const FolderEntries::Entry& e : visible(folder))
    // Compared as text, not as a pattern: a clip's name may hold "*", "?" or "[", which a pattern reads as
    // wildcards matching another clip's file.
    if (e.type == FolderEntries::Entry::Type::file && e.name.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive) &&
        e.name.startsWith(stem, Qt::CaseInsensitive))
      if (auto model = fromFile(folder + QLatin1Char('/') + e.name, reading)) return model;
  return std::nullopt;
}

bool isCameraRoot(const QString& name) {
  for (const QString& folder : CardInspector::cameraFolders())
    if (name == folder.section(QLatin1Char('/'), 0, 0)) return true;
  return false;
}

std::optional<QString> findNow(const QString& clipPath, const Reading& reading) {
  // By text alone: QFileInfo and QDir reach the disk under other bytes than a name that is not UTF-8.
  const QString clip = QDir::cleanPath(clipPath);
  const qsizetype slash = clip.lastIndexOf(QLatin1Char('/'));
  const QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : clip.left(slash);
  const QString name = clip.mid(slash + 1);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  const QString stem = dot < 0 ? name : name.left(dot);
  if (!stem.isEmpty()) {
    if (auto model = fromFolder(folder, stem, reading)) return model;
    const qsizetype up = folder.lastIndexOf(QLatin1Char('/'));
    if (up > 0) {
      const QString parent = folder.left(up), own = folder.mid(up + 1);
      reading(parent);
      for (const FolderEntries::Entry& beside : visible(parent))
        if (beside.type == FolderEntries::Entry::Type::folder && beside.name != own)
          if (auto model = fromFolder(parent + QLatin1Char('/') + beside.name, stem, reading)) return model;
    }
  }

  // Folder names count only inside the camera folder, never the computer's own folders above the card.
  const QStringList parts = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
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
