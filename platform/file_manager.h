#pragma once

#include <QString>
#include <QUrl>

#include <functional>

// The desktop's file manager: showing a file selected in its folder, opening a folder. Both return at once: the
// bus call is asynchronous and the fallback starts the desktop's opener detached. Main thread.
namespace FileManager {

// Told, with a sentence for the user, when nothing on this desktop could show a path.
using FailureReporter = std::function<void(const QString& message)>;
void setFailureReporter(FailureReporter report);
QString cannotOpenMessage(const QString& path);

// Asks the file manager over the session bus (org.freedesktop.FileManager1.ShowItems) to show the file selected;
// where none answers there, opens the file's folder instead.
void reveal(const QString& path);
// Opens the folder (a file opens with its application): with xdg-open, whose exit status says whether it could
// (a failure is reported once it ended), else with the desktop's default handler; false, and the failure
// reported, when there is neither.
bool open(const QString& path);
// A web address or a mail link, the same way: what could not open it is told, with the address to copy.
bool openLink(const QUrl& url);
QString cannotOpenLinkMessage(const QString& address);

}  // namespace FileManager
