/*
 * Chooses the French sentences of the card panel from the values passed in, keeping no state and
 * reading no model. Each function returns whole sentences, with separate wordings where number or
 * gender changes the agreement.
 */
#include "app/screens/import/card_panel_texts.h"

namespace CardPanelTexts {

// The first list that is not empty decides, and the others are not mentioned: waiting for a disk,
// then resuming, then importing. That is not the order of the parameters, so take care when
// passing them. With one card waiting and two importing, only the waiting one is named.
Lines emptyState(const QStringList& waitingForDisk, const QStringList& importing, const QStringList& resuming) {
  if (!waitingForDisk.isEmpty()) {
    const bool one = waitingForDisk.size() == 1;
    return {one ? QStringLiteral("La copie de ") + waitingForDisk.first() + QStringLiteral(" attend son disque")
                : QStringLiteral("Les copies de ") + waitingForDisk.join(QStringLiteral(", ")) +
                      QStringLiteral(" attendent leur disque"),
            one ? QStringLiteral("Elle reprendra toute seule dès que le disque manquant sera branché.")
                : QStringLiteral("Elles reprendront toutes seules dès que le disque manquant sera branché.")};
  }
  // Tested before the importing list, so a card present in both is announced as about to resume.
  if (!resuming.isEmpty()) {
    const bool one = resuming.size() == 1;
    return {one ? QStringLiteral("La copie de ") + resuming.first() + QStringLiteral(" va reprendre")
                : QStringLiteral("Les copies de ") + resuming.join(QStringLiteral(", ")) +
                      QStringLiteral(" vont reprendre"),
            one ? QStringLiteral("La carte est relue avant de reprendre sa copie : laisse-la branchée.")
                : QStringLiteral("Les cartes sont relues avant de reprendre leur copie : laisse-les branchées.")};
  }
  if (!importing.isEmpty()) {
    const bool one = importing.size() == 1;
    // The parentheses around the second choice matter: `+` binds tighter than `?:`, so without
    // them the closing sentence about another card would be added to the plural wording only.
    return {one ? QStringLiteral("La carte ") + importing.first() + QStringLiteral(" est en cours d'import")
                : QStringLiteral("Les cartes ") + importing.join(QStringLiteral(", ")) +
                      QStringLiteral(" sont en cours d'import"),
            (one ? QStringLiteral("Laisse-la branchée jusqu'à la fin de sa copie, plus bas.")
                 : QStringLiteral("Laisse-les branchées jusqu'à la fin de leur copie, plus bas.")) +
                QStringLiteral(" Une autre carte branchée s'affiche ici.")};
  }
  return {QStringLiteral("Branche une carte caméra"),
          QStringLiteral("Elle sera détectée automatiquement (DCIM, PRIVATE/M4ROOT, CLIP…).")};
}

// No selection and an empty one are opposites: the first imports the whole card, the second has
// nothing to import and asks for a choice. One file has its own wording, and 12 give « Importer
// les 12 fichiers choisis ».
QString importButton(const std::optional<QSet<QString>>& selection) {
  if (!selection) return QStringLiteral("Importer");
  if (selection->isEmpty()) return QStringLiteral("Choisis au moins un rush");
  if (selection->size() == 1) return QStringLiteral("Importer le rush choisi");
  return QStringLiteral("Importer les %1 fichiers choisis").arg(selection->size());
}

// Two full sentences rather than one with a replaced noun, because the participle agrees: «
// vérifié » for a folder, « vérifiée » for a card.
QString importDescription(const QString& name, bool folder) {
  return folder
             ? QStringLiteral("Copie le dossier « %1 » sur les disques choisis, vérifié fichier par fichier.").arg(name)
             : QStringLiteral("Copie la carte « %1 » sur les disques choisis, vérifiée fichier par fichier.").arg(name);
}

}  // namespace CardPanelTexts
