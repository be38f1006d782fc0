#pragma once

#include <QString>

// The desktop's file manager: showing a file selected in its folder, opening a folder. Both return at once: the
// bus call is asynchronous and the fallback starts the desktop's opener detached. Main thread.
namespace FileManager {

// Asks the file manager over the session bus (org.freedesktop.FileManager1.ShowItems) to show the file selected;
// where none answers there, opens the file's folder instead.
void reveal(const QString& path);
// Opens the folder (a file opens with its application).
void open(const QString& path);

}  // namespace FileManager
