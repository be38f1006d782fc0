#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// What the archive job, the continuous archive and the shoot return say to the user. Numbers in plain digits.
namespace ArchiveTexts {
QString workDiskAbsent(const QString& project);
QString archiveDiskAbsent();
// The archive disk is the disk the project lives on: archiving there would copy the project onto itself.
QString archiveIsWorkDisk(const QString& project);
// The disk became an archive disk and lost the roles named (work, backup, both or none).
QString becameArchiveDisk(const QString& disk, bool wasWork, bool wasBackup);
QString alreadyWaiting();
QString complete(qint64 checked, const QString& disk, int year, const QString& project);
// Verified, but a card was imported into the project while it was archived: what it brought may be missing.
QString importedMeanwhile(qint64 checked, const QString& disk, int year, const QString& project);
QString incomplete(qsizetype missing, qsizetype different);
// A check that found no file at all in the project's folder: relaunching cannot mend it, the folder is to be looked at
// (a project whose files are on another disk than the one it was taken from).
QString emptyFolder(const QString& folder);
// Files of the project whose bytes on the work disk are no longer those of their card (the first few named).
QString notAsOnTheCard(const QString& project, const QStringList& files);
// Changed files of the work disk, no longer their card's or found bad by a disk check, that were kept from replacing
// their older copy on the archive disk `disk` (the first few named); with `continuous`, said of the continuous archive.
QString heldBack(const QString& project, const QStringList& files, const QString& disk, bool continuous = false);
// Files found bad by a check of the work disk that the archive took as they are, none being there yet: that copy is
// no sound one, and the archive is not marked made.
QString damagedCopied(const QString& project, const QStringList& files, const QString& disk, bool continuous = false);
QString stopped(const QString& error);
// Another disk plugged in carries the UUID of a disk the project's archive reads or writes (a clone): nothing done.
QString clonePluggedIn(const QString& project, const QStringList& others);
QString continuousError(const QString& project, const QString& error);
// `stopped`: the first project whose pass stopped, with why ("P-A : Pas assez de place sur …"), told after the count.
QString continuousSummary(qint64 notCopied, const QString& stopped = {});

// Shoot return.
QString offerBody(const QString& disk, qsizetype projects);
QString returnDone(qint64 copied, qsizetype conflicts);
QString returnStopped(const QString& error);
// The home → backup leg's files that were not copied, the first two with their reason from `why`.
QString returnBackupFailed(const QStringList& failed, const QMap<QString, QString>& why, const QString& diskName);
// The copy coordinator already holds a return of this project: nothing was copied or verified this time.
QString returnAlreadyWaiting();
// Another disk plugged in carries the UUID of the home or backup disk (a clone): nothing copied or verified.
QString returnClonePluggedIn(const QStringList& others);
QString finishedBody(const QString& disk);
QString chooseHome();
}  // namespace ArchiveTexts
