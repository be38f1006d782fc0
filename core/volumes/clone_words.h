#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What every refusal says of a clone plugged in beside its original (same UUID, another device): the disks to
// unplug, then what unplugging one of the two keeps sound.
namespace CloneWords {

inline QString unplugOne(const QStringList& others, const QString& soThat) {
  return others.join(QStringLiteral(", ")) +
         QStringLiteral(" porte le même identifiant (un disque cloné ?). Débranche l'un des deux pour que ") + soThat +
         QLatin1Char('.');
}

// The same when the disk refused is itself one of the clones: both carry its name, so each is named by where it is
// plugged, the disk's own place first.
inline QString pluggedTogether(const QString& place, const QStringList& others, const QString& soThat) {
  const QStringList places = QStringList{place} + others;
  return QStringLiteral("les disques branchés en ") + places.mid(0, places.size() - 1).join(QStringLiteral(", ")) +
         QStringLiteral(" et ") + places.last() +
         QStringLiteral(" portent le même identifiant (un disque cloné ?). Débranche ") +
         (places.size() == 2 ? QStringLiteral("l'un des deux") : QStringLiteral("tous ces disques sauf un")) +
         QStringLiteral(" pour que ") + soThat + QLatin1Char('.');
}

// Either of those: the refused disk named by its place when it is known (the mount point that holds it).
inline QString besideItsClones(const std::optional<QString>& place, const QStringList& others, const QString& soThat) {
  return place ? pluggedTogether(*place, others, soThat) : unplugOne(others, soThat);
}

// Refusals for several disks, each with its clones, in one text: a sentence a disk.
inline QString eachDisk(const QStringList& sentences) {
  QStringList out = sentences;
  for (qsizetype i = 1; i < out.size(); ++i)
    if (!out[i].isEmpty()) out[i][0] = out[i][0].toUpper();
  return out.join(QLatin1Char(' '));
}

}  // namespace CloneWords
