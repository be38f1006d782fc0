#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// What a tool may print before it is stopped: a card's file can make a reader print gigabytes (a tag as large as
// the file), and several run at once.
inline constexpr qsizetype kToolOutputLimit = 64LL * 1024 * 1024;
// For metadata answers, which are a few kilobytes for any real file.
inline constexpr qsizetype kMetadataOutputLimit = 8LL * 1024 * 1024;

// Runs an outside program without a shell and returns what it wrote to its standard output (its standard error is
// discarded). Blocks the calling thread, never call it on the main thread.
// Throws ToolLaunchError when the program cannot be started, and ToolError when it does not finish within
// `timeout` seconds, prints more than `outputLimit` bytes (it is then stopped with everything it started) or ends
// with a status other than 0.
QByteArray runTool(const QString& program, const QStringList& arguments, double timeout,
                   qsizetype outputLimit = kToolOutputLimit);

// A time in seconds as a tool's argument (ffmpeg's -ss, the raw reader's frame time): three decimals and a point,
// whatever the locale the application runs in (a French one writes "2,000", which ffmpeg refuses).
QString toolSeconds(double seconds);

// A media file's length as ffprobe reads it (ffprobeSeconds), in seconds: none when ffprobe cannot be run, does not
// answer within `timeout` seconds or reads no positive length.
std::optional<double> containerSeconds(const QString& ffprobe, const QString& path, double timeout);
