#include "app/cards/stopped_import.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(StoppedImport, MessagesByError) {
  const CopyError space =
      CopyError::notEnoughSpace(QStringLiteral("SAUVEGARDE"), QStringLiteral("u"), 12'500'000'000, 3'900'000'000);
  EXPECT_EQ(StoppedImport::jobMessage(space),
            space.description() +
                QStringLiteral(" Branche un autre disque ou libère de la place, puis réinsère la carte. Ne la formate "
                               "pas."));
  const CopyError full =
      CopyError::destinationFull(QStringLiteral("SAUVEGARDE"), QStringLiteral("quota du disque dépassé"));
  EXPECT_EQ(StoppedImport::jobMessage(full),
            QStringLiteral("SAUVEGARDE est plein : la copie s'est arrêtée (quota du disque dépassé). Branche un autre "
                           "disque ou libère de la place, puis réinsère la carte. Ne la formate pas."));
  const CopyError unplugged = CopyError::destinationFailed(QStringLiteral("TRAVAIL"), QStringLiteral("E/S"));
  EXPECT_EQ(StoppedImport::jobMessage(unplugged),
            QStringLiteral("Import arrêté : TRAVAIL débranché ou inaccessible (E/S). Rien n'est marqué sauvegardé pour "
                           "le fichier en cours. Rebranche le disque et relance : les fichiers déjà vérifiés ne seront "
                           "pas recopiés."));
  // Errors of the system keep their own text.
  EXPECT_EQ(StoppedImport::describe(std::runtime_error("boom")), QStringLiteral("boom"));
}

TEST(StoppedImport, NoticeOffersToResumeTheJob) {
  const QUuid id = QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
  const UserNotice n =
      StoppedImport::notice(CopyError::sourceUnreadable(QStringLiteral("C0001.MP4"), QStringLiteral("E/S")), id);
  EXPECT_EQ(n.title, QStringLiteral("Import arrêté"));
  EXPECT_EQ(n.body, QStringLiteral("Impossible de lire C0001.MP4 sur la carte (E/S) Rebranche la carte et les "
                                   "disques, puis clique « Reprendre l'import » : ce qui est déjà vérifié n'est pas "
                                   "recopié."));
  EXPECT_EQ(n.category, QStringLiteral("REPRENDRE"));
  EXPECT_EQ(n.userInfo, (QMap<QString, QString>{{"job", "0F8FAD5B-D9CB-469F-A165-70867728950E"}}));
}

}  // namespace
