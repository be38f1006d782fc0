/*
 * Keeps the table of changes shipped with the application and picks from it what lies between two
 * build numbers. The table is built on the first call to all() and shared by later calls, unseen()
 * included. Nothing sorts it: the order in which the entries are written is the order both
 * functions return, so a new build goes on top.
 */
#include "core/diagnostics/release_notes.h"

#include "common/platform_words.h"

namespace ReleaseNotes {

const QList<ReleaseNote>& all() {
  // A function-local static runs its initializer once, even with several threads calling, and the
  // returned reference stays valid until the program ends. A text that names macOS has to be
  // wrapped in PlatformWords::apply in its own entry, because the list is returned as written.
  static const QList<ReleaseNote> notes = [] {
    QList<ReleaseNote> list{
        {500,
         QStringLiteral("décembre 2026"),
         QStringLiteral("Équipe, rapports et réglages"),
         {QStringLiteral("Chaque disque a son interrupteur « Partager avec l'équipe » : un disque éteint reste privé."),
          QStringLiteral("La recherche peut ne chercher que dans tes fichiers, ou que dans ceux de l'équipe."),
          QStringLiteral("Rapport de copie officiel (PDF et ASC MHL), à activer dans Réglages › Import."),
          QStringLiteral("Le modèle des dossiers d'un nouveau projet se modifie à la souris, dans Réglages › Montage."),
          QStringLiteral("« Recommencer à zéro » (Réglages › Général) range les données de l'app sans rien supprimer."),
          QStringLiteral("Journal de bêta-test (éteint par défaut) : tu l'exportes et tu l'envoies toi-même."),
          QStringLiteral("Les disques débranchés sont repliés dans la recherche."),
          QStringLiteral("« Chercher une mise à jour… » dans le menu de l'app (Vantel Studio) : un clic, rien n'est "
                         "envoyé."),
          QStringLiteral("Aperçu des images Log avec une LUT .cube (Réglages › Général)."),
          QStringLiteral("Rapports de plantage nettoyés, que tu envoies toi-même (Réglages › Général)."),
          QStringLiteral("Écran de bienvenue avec ton profil ; la visite guidée reste dans Aide."),
          PlatformWords::apply(QStringLiteral("Fonctionne aussi sous macOS 15.")),
          QStringLiteral("Le lancement n'attend plus un disque dur endormi.")}},
        {475,
         QStringLiteral("décembre 2026"),
         QStringLiteral("Fiabilité"),
         {QStringLiteral("La page « Santé de Vantel » dit ce qui demande un coup d'œil."),
          QStringLiteral("L'annuaire de l'équipe se relance tout seul s'il s'arrête."),
          QStringLiteral("La copie de la mémoire de l'app inclut la configuration de l'équipe.")}},
    };
    return list;
  }();
  return notes;
}

// With lastSeen 475 and current 500, only build 500 comes out; with 0 and 480, only 475. When
// lastSeen is equal to or above current, the list is empty.
QList<ReleaseNote> unseen(qint64 lastSeen, qint64 current) {
  QList<ReleaseNote> out;
  for (const ReleaseNote& n : all())
    if (n.build > lastSeen && n.build <= current) out.append(n);
  return out;
}

}  // namespace ReleaseNotes
