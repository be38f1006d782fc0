#pragma once

#include <QString>

#include <optional>

// How proxies are made: not at all, by the outside Blackmagic Proxy Generator, or with ffmpeg.
enum class ProxyEngine { none, blackmagic, ffmpeg };

QString toString(ProxyEngine e);
std::optional<ProxyEngine> proxyEngineFromString(const QString& s);
