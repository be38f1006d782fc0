#pragma once

// The status page served on loopback and drawn by headless Chromium, as a phone's browser shows it.
#include "app/root/app_model.h"
#include "app/status_page/status_page_server.h"
#include "core/status/status_page.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace page_in_browser {

// The key the tests' pages are served under.
inline const QString key = QStringLiteral("abcdefghijkmnopqrstuvw");

// What headless Chromium gives for `args` (`--dump-dom` or `--screenshot=` and a page), a phone's width.
inline QByteArray chromium(const QStringList& args) {
  QTemporaryDir profile;
  QProcess p;
  p.start(QStringLiteral("chromium"),
          QStringList{QStringLiteral("--headless"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
                      QStringLiteral("--user-data-dir=") + profile.path(), QStringLiteral("--virtual-time-budget=4000"),
                      QStringLiteral("--window-size=420,1100")} +
              args);
  if (!p.waitForFinished(90'000)) {
    p.kill();
    p.waitForFinished();
  }
  return p.readAllStandardOutput();
}

// The page's server answering these reports under `key`, once it listens (or after `waitMs`: the caller checks
// `running`); `settle` lets the application's events run meanwhile.
inline std::unique_ptr<StatusPageServer> serving(AppModel& m, const QList<StatusReport>& reports,
                                                 const std::function<void()>& settle, int waitMs) {
  const QByteArray json = StatusPage::encode(reports);
  StatusPageServer::Services services;
  services.statusJson = [json] { return json; };
  services.loadKey = [] { return std::optional<QString>(key); };
  auto server = std::make_unique<StatusPageServer>(StatusPageServer::Parts{m.settingsModel(), m.libraryModel()},
                                                   std::move(services));
  server->apply();
  QElapsedTimer t;
  t.start();
  while ((!server->running() || server->key().isEmpty()) && t.elapsed() < waitMs) settle();
  return server;
}

}  // namespace page_in_browser
