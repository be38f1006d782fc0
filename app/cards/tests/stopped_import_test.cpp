/*
 * Pins the French wording of a stopped import by comparing whole strings, so any change of text,
 * spacing or punctuation in StoppedImport shows up here. The first test takes copy errors through
 * jobMessage and a system error through describe. The second checks every field that the notice
 * fills for resuming the job. The last runs one table of errors through both jobMessage and
 * notice, since the two share the error's sentence but give different advice after it.
 */
#include "app/cards/stopped_import.h"
#include "core/ingest/card_read_error.h"
#include "core/ingest/project_creator.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

namespace {

// Lack of room has its own form: the message opens with the error itself, without "Import arrêté",
// and tells the user not to format the card. The other errors get the "Import arrêté" form with
// its promise about files already verified.
TEST(StoppedImport, MessagesByError) {
  // The expected text reuses description(), so the wording of the two sizes, 12,500,000,000 and
  // 3,900,000,000 bytes, is not checked here, only the advice joined on after one blank.
  const CopyError space =
      CopyError::notEnoughSpace(QStringLiteral("SAUVEGARDE"), QStringLiteral("u"), 12'500'000'000, 3'900'000'000);
  EXPECT_EQ(StoppedImport::jobMessage(space),
            space.description() +
                QStringLiteral(" Branche un autre disque ou libère de la place, puis réinsère la carte. Ne la formate "
                               "pas."));
  // Here the sentence is written out in full: the reason given to the error must come back between
  // the brackets, followed by the same advice as above.
  const CopyError full =
      CopyError::destinationFull(QStringLiteral("SAUVEGARDE"), QStringLiteral("quota du disque dépassé"));
  EXPECT_EQ(StoppedImport::jobMessage(full),
            QStringLiteral("SAUVEGARDE est plein : la copie s'est arrêtée (quota du disque dépassé). Branche un autre "
                           "disque ou libère de la place, puis réinsère la carte. Ne la formate pas."));
  // The disk's name and the reason both come from the error, and the advice names the disk as the
  // thing to plug back.
  const CopyError unplugged = CopyError::destinationFailed(QStringLiteral("TRAVAIL"), QStringLiteral("E/S"));
  EXPECT_EQ(StoppedImport::jobMessage(unplugged),
            QStringLiteral("Import arrêté : TRAVAIL débranché ou inaccessible (E/S). Rien n'est marqué sauvegardé pour "
                           "le fichier en cours. Rebranche le disque et relance : les fichiers déjà vérifiés ne seront "
                           "pas recopiés."));
  // The card that went away is what to plug back.
  const CopyError pulled = CopyError::sourceUnreadable(QStringLiteral("C0002.MP4"), QStringLiteral("E/S"));
  EXPECT_EQ(StoppedImport::jobMessage(pulled),
            QStringLiteral("Import arrêté : Impossible de lire C0002.MP4 sur la carte (E/S). Rien n'est marqué "
                           "sauvegardé pour le fichier en cours. Rebranche la carte et relance : les fichiers déjà "
                           "vérifiés ne seront pas recopiés."));
  // A disk still mounted that refused the copy: neither unplugged nor to plug back.
  for (const char* why : {"permission refusée", "disque en lecture seule", "erreur d'entrée-sortie"}) {
    // The three reasons expect the same advice, even the input-output one: what counts here is
    // that the error was made by destinationRefused. The last test makes one with
    // destinationIOError and the same reason, and expects other advice.
    const CopyError refused = CopyError::destinationRefused(QStringLiteral("TRAVAIL"), QString::fromUtf8(why));
    EXPECT_EQ(StoppedImport::jobMessage(refused),
              QStringLiteral("Import arrêté : TRAVAIL refuse la copie (") + QString::fromUtf8(why) +
                  QStringLiteral("). Rien n'est marqué sauvegardé pour le fichier en cours. Rends l'écriture au disque "
                                 "ou à son dossier, ou choisis un autre disque, puis relance : les fichiers déjà "
                                 "vérifiés ne seront pas recopiés."))
        << why;
    // A refusal still reports the kind destinationFailed, so code that looks at kind() alone
    // cannot pick it out.
    EXPECT_EQ(refused.kind(), CopyError::Kind::destinationFailed);
  }
  // Errors of the system keep their own text.
  EXPECT_EQ(StoppedImport::describe(std::runtime_error("boom")), QStringLiteral("boom"));
}

TEST(StoppedImport, NoticeOffersToResumeTheJob) {
  // Written in lower case with braces on purpose, so that the form expected in userInfo below
  // proves a conversion.
  const QUuid id = QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
  const UserNotice n =
      StoppedImport::notice(CopyError::sourceUnreadable(QStringLiteral("C0001.MP4"), QStringLiteral("E/S")), id);
  EXPECT_EQ(n.title, QStringLiteral("Import arrêté"));
  // The job message for the same kind of error speaks of the card only; the notice asks for the
  // card and the disks, and ends on the button to click instead of "relance".
  EXPECT_EQ(n.body, QStringLiteral("Impossible de lire C0001.MP4 sur la carte (E/S). Rebranche la carte et les "
                                   "disques, puis clique « Reprendre l'import » : ce qui est déjà vérifié n'est pas "
                                   "recopié."));
  EXPECT_EQ(n.category, QStringLiteral("REPRENDRE"));
  // The id travels under "job" without braces and in upper case. The whole map is compared, so an
  // added entry fails the test as well.
  EXPECT_EQ(n.userInfo, (QMap<QString, QString>{{"job", "0F8FAD5B-D9CB-469F-A165-70867728950E"}}));
}

// Errors that bring their own stop and errors that do not: the stopped job's texts end each sentence once.
TEST(StoppedImport, TheErrorsSentenceEndsOnceInTheJobAndTheNotice) {
  // The table below spells this path out again in its expected sentences, so the two must change
  // together.
  const QString folder = QStringLiteral("/media/camille/MONTAGE/P-Mariage/2-RUSHS");
  // This sentence already ends with a stop, as do the other folder errors below. Adding one
  // blindly would give "refusé..".
  const ProjectCreator::Error refused(QStringLiteral("Impossible de créer le dossier ") + folder +
                                          QStringLiteral(" : accès refusé."),
                                      EACCES);
  const ProjectCreator::Error taken(QStringLiteral("Impossible de créer le dossier ") + folder +
                                        QStringLiteral(" : un fichier occupe déjà cette place."),
                                    EEXIST);
  const ProjectCreator::Error noRoom(QStringLiteral("Impossible de créer le dossier ") + folder +
                                         QStringLiteral(" : le disque est plein."),
                                     ENOSPC);
  const CardReadError unreadable(QStringLiteral("A001/C0001.MP4"), EACCES);
  // Three ways for the same disk to fail, each expecting different advice: plug it back, give back
  // its writing, or try another disk.
  const CopyError unplugged = CopyError::destinationFailed(QStringLiteral("MONTAGE"), QStringLiteral("E/S"));
  const CopyError readOnly =
      CopyError::destinationRefused(QStringLiteral("MONTAGE"), QStringLiteral("disque en lecture seule"));
  const CopyError failing =
      CopyError::destinationIOError(QStringLiteral("MONTAGE"), QStringLiteral("erreur d'entrée-sortie"));
  // A folder that cannot be made because of an I/O error must lead to the same advice as the
  // failed copy above, though the two are different exception types.
  const ProjectCreator::Error folderFailing(QStringLiteral("Impossible de créer le dossier ") + folder +
                                                QStringLiteral(" : erreur d'entrée-sortie."),
                                            EIO);
  // A plain system error with no final stop: the expected sentence gains one.
  const std::runtime_error system("Operation not supported");
  // The advice comes in pairs. The job's version ends with "relance", while the notice's "Now"
  // version leaves it out because the resume button follows. None ends with punctuation, as the
  // loop adds " : les fichiers…" or ", puis clique…" right after.
  const char* tryAnother = "Ce disque est peut-être en train de lâcher, essaie un autre disque et relance";
  const char* tryAnotherNow = "Ce disque est peut-être en train de lâcher, essaie un autre disque";
  const char* plugBack = "Rebranche le disque et relance";
  const char* giveBack = "Rends l'écriture au disque ou à son dossier, ou choisis un autre disque, puis relance";
  const char* plugAll = "Rebranche la carte et les disques";
  const char* giveBackNow = "Rends l'écriture au disque ou à son dossier";
  const char* makeRoom = "Libère de la place sur le disque ou choisis un autre disque, puis relance";
  const char* makeRoomNow = "Libère de la place sur le disque";
  const struct {
    // A pointer to the base class keeps the real type of each error, which a copy into
    // std::exception would cut off. The errors are locals declared above, so they outlive the
    // table.
    const std::exception* error;
    const char* said;    // the error as the job says it, ended once
    const char* todo;    // what the job says to do
    const char* resume;  // what the notice says to do before resuming
  } cases[] = {
      // The disk is there and its folder refused: plugging it back would change nothing.
      {&refused, "Impossible de créer le dossier /media/camille/MONTAGE/P-Mariage/2-RUSHS : accès refusé.", giveBack,
       giveBackNow},
      {&taken,
       "Impossible de créer le dossier /media/camille/MONTAGE/P-Mariage/2-RUSHS : un fichier occupe déjà cette "
       "place.",
       plugBack, plugAll},
      // The disk is there with no room for the project's folders: plugging it back would change nothing either.
      {&noRoom, "Impossible de créer le dossier /media/camille/MONTAGE/P-Mariage/2-RUSHS : le disque est plein.",
       makeRoom, makeRoomNow},
      {&unreadable, "Impossible de lire « A001/C0001.MP4 » sur la carte : accès refusé.", plugBack, plugAll},
      {&unplugged, "MONTAGE débranché ou inaccessible (E/S).", plugBack, plugAll},
      {&readOnly, "MONTAGE refuse la copie (disque en lecture seule).", giveBack, giveBackNow},
      // An I/O error: the disk itself may be failing, its writing was never taken away.
      {&failing, "MONTAGE refuse la copie (erreur d'entrée-sortie).", tryAnother, tryAnotherNow},
      {&folderFailing,
       "Impossible de créer le dossier /media/camille/MONTAGE/P-Mariage/2-RUSHS : erreur d'entrée-sortie.", tryAnother,
       tryAnotherNow},
      {&system, "Operation not supported.", plugBack, plugAll},
  };
  // Any id will do, since only the notice's body is compared below.
  const QUuid id = QUuid::createUuid();
  for (const auto& c : cases) {
    const QString said = QString::fromUtf8(c.said);
    // For the system error this gives "Import arrêté : Operation not supported. Rien n'est marqué
    // sauvegardé pour le fichier en cours. Rebranche le disque et relance : les fichiers déjà
    // vérifiés ne seront pas recopiés."
    EXPECT_EQ(StoppedImport::jobMessage(*c.error),
              QStringLiteral("Import arrêté : ") + said +
                  QStringLiteral(" Rien n'est marqué sauvegardé pour le fichier en cours. ") +
                  QString::fromUtf8(c.todo) + QStringLiteral(" : les fichiers déjà vérifiés ne seront pas recopiés."))
        << c.said;
    // The same sentence opens the notice without the "Import arrêté" prefix, which the notice
    // carries as its title. A single blank joins it to the advice, so the stop must already be
    // there.
    EXPECT_EQ(StoppedImport::notice(*c.error, id).body,
              said + QLatin1Char(' ') + QString::fromUtf8(c.resume) +
                  QStringLiteral(", puis clique « Reprendre l'import » : ce qui est déjà vérifié n'est pas recopié."))
        << c.said;
  }
}

}  // namespace
