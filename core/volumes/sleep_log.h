#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The disk-sleep log "veille-disques.log" of the application folder: one line per event, the local day, month and
// time ("dd.MM HH:mm"), two blanks, the text. Lines are only ever appended. Failures to write or read are ignored.
// Any thread.
namespace SleepLog {

QString path();

// The line as written, with its line feed; a line break or another control character of the text (a disk's name)
// is written as a visible escape, so one event stays one line.
QString line(const QString& text, const QDateTime& at);

// Appends one line; the file and its folder are made when missing.
void append(const QString& text, const QDateTime& at = QDateTime::currentDateTime(), const QString& file = path());

// The last `count` lines, newest first, without their line feeds; empty when the file is missing or unreadable.
QStringList recent(int count, const QString& file = path());

}  // namespace SleepLog
