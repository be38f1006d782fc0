#pragma once

#include <QString>

// How a refusal names the disk of the application folder while it is not plugged in: one wording wherever the
// application will not write there.
namespace AbsentDiskWords {

// « le disque « LIB » de la mémoire de l'app n'est pas branché »
inline QString ofAppFolder(const QString& disk) {
  return QStringLiteral("le disque « ") + disk + QStringLiteral(" » de la mémoire de l'app n'est pas branché");
}

// « le disque « LIB » où se trouve la mémoire de l'app n'est pas branché »
inline QString holdingAppFolder(const QString& disk) {
  return QStringLiteral("le disque « ") + disk +
         QStringLiteral(" » où se trouve la mémoire de l'app n'est pas branché");
}

}  // namespace AbsentDiskWords
