#pragma once

#include <QString>
#include <QStringList>

// What every refusal says of a clone plugged in beside its original (same UUID, another device): the disks to
// unplug, then what unplugging one of the two keeps sound.
namespace CloneWords {

inline QString unplugOne(const QStringList& others, const QString& soThat) {
  return others.join(QStringLiteral(", ")) +
         QStringLiteral(" porte le même identifiant (un disque cloné ?). Débranche l'un des deux pour que ") + soThat +
         QLatin1Char('.');
}

}  // namespace CloneWords
