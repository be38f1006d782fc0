/*
 * Maps engines to words and back; reading goes through toString, so each word is spelled once.
 */
#include "app/state/proxy_engine.h"

QString toString(ProxyEngine e) {
  switch (e) {
    case ProxyEngine::none: return QStringLiteral("none");
    case ProxyEngine::blackmagic: return QStringLiteral("blackmagic");
    case ProxyEngine::ffmpeg: return QStringLiteral("ffmpeg");
  }
  return {};
}

std::optional<ProxyEngine> proxyEngineFromString(const QString& s) {
  // An engine absent from this list could be written but not read back.
  for (ProxyEngine e : {ProxyEngine::none, ProxyEngine::blackmagic, ProxyEngine::ffmpeg})
    if (toString(e) == s) return e;
  return std::nullopt;
}
