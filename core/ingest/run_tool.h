#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Runs an outside program without a shell and returns what it wrote to its standard output (its standard error is
// discarded). Blocks the calling thread, never call it on the main thread.
// Throws ToolLaunchError when the program cannot be started, and ToolError when it does not finish within
// `timeout` seconds (it is then stopped with everything it started) or ends with a status other than 0.
QByteArray runTool(const QString& program, const QStringList& arguments, double timeout);

// A time in seconds as a tool's argument (ffmpeg's -ss, the raw reader's frame time): three decimals and a point,
// whatever the locale the application runs in (a French one writes "2,000", which ffmpeg refuses).
QString toolSeconds(double seconds);
