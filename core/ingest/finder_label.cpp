/*
 * Keeps a file's colour in two extended attributes, a colour name among the tags and a number
 * beside them, and reconciles the two on reading. The tags decide: the number only picks between
 * colours that are present there. set rewrites both from a fresh reading of the tags, so two
 * writers on the same file could undo each other's change.
 */
#include "core/ingest/finder_label.h"

#include "platform/extended_attributes.h"
#include "platform/file_io.h"

#include <QStringList>

#include <array>
#include <cerrno>

namespace FinderLabel {

namespace {

struct Colour {
  const char* french;
  const char* english;
};

// Index = label number.
constexpr std::array<Colour, 8> colours{{{"", ""},
                                         {"Gris", "Gray"},
                                         {"Vert", "Green"},
                                         {"Violet", "Purple"},
                                         {"Bleu", "Blue"},
                                         {"Jaune", "Yellow"},
                                         {"Rouge", "Red"},
                                         {"Orange", "Orange"}}};

// Blank entries are dropped: "Rouge, ,client" gives "Rouge" and "client". No attribute gives an
// empty list.
QStringList tagsOf(const QString& path) {
  const auto raw = ExtendedAttributes::get(path, tagsAttribute);
  if (!raw) return {};
  QStringList tags;
  for (const QString& tag : QString::fromUtf8(*raw).split(QLatin1Char(','))) {
    const QString trimmed = tag.trimmed();
    if (!trimmed.isEmpty()) tags << trimmed;
  }
  return tags;
}

// Text that is no number, or a number outside 0..7, counts as no number at all.
std::optional<int> ownNumber(const QString& path) {
  const auto raw = ExtendedAttributes::get(path, numberAttribute);
  if (!raw) return std::nullopt;
  bool ok = false;
  const int n = raw->trimmed().toInt(&ok);
  if (!ok || n < 0 || n >= int(colours.size())) return std::nullopt;
  return n;
}

}  // namespace

QString colourName(int label) {
  if (label < 1 || label >= int(colours.size())) return {};
  return QString::fromUtf8(colours[size_t(label)].french);
}

// Starts at 1 because entry 0 has empty names, which a blank tag would match.
int labelOf(const QString& tag) {
  const QString t = tag.trimmed();
  for (int n = 1; n < int(colours.size()); ++n) {
    if (t.compare(QString::fromUtf8(colours[size_t(n)].french), Qt::CaseInsensitive) == 0 ||
        t.compare(QString::fromUtf8(colours[size_t(n)].english), Qt::CaseInsensitive) == 0)
      return n;
  }
  return 0;
}

// With tags "Rouge,Bleu", number 4 gives 4, as "Bleu" is there; number 2 matches no tag, so the
// first colour wins and the answer is 6.
int get(const QString& path) {
  const QStringList tags = tagsOf(path);
  if (const auto own = ownNumber(path); own && *own > 0) {
    for (const QString& tag : tags)
      if (labelOf(tag) == *own) return *own;
  }
  for (const QString& tag : tags)
    if (const int n = labelOf(tag)) return n;
  return 0;
}

void set(const QString& path, std::optional<int> label) {
  const int current = get(path);
  int value = 0;
  if (label) {
    value = *label;
  } else {
    if (current != green && current != red) return;
  }
  // Checked before the first write, so a refused number leaves the file's attributes as they were.
  if (value < 0 || value >= int(colours.size()))
    throw FileError(EINVAL, path, QStringLiteral("étiquette de couleur inconnue (%1)").arg(value));

  // Every colour tag goes, in either language, and one French name is added at the end:
  // "client,Red,Blue" set to 2 becomes "client,Vert".
  QStringList tags;
  for (const QString& tag : tagsOf(path))
    if (!labelOf(tag)) tags << tag;
  if (value > 0) tags << colourName(value);
  if (tags.isEmpty())
    ExtendedAttributes::remove(path, tagsAttribute);
  else
    ExtendedAttributes::set(path, tagsAttribute, tags.join(QLatin1Char(',')).toUtf8());
  // The number follows the tags. If this step fails after a change from 6 to 2, the tags say
  // "Vert" and the number 6 no longer matches any of them, so get still answers 2.
  if (value > 0)
    ExtendedAttributes::set(path, numberAttribute, QByteArray::number(value));
  else
    ExtendedAttributes::remove(path, numberAttribute);
}

}  // namespace FinderLabel
