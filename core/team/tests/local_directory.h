#pragma once

#include "core/team/team_client.h"
#include "core/team/team_home_server.h"

#include <QHash>
#include <QUrlQuery>

#include <functional>

namespace team_test {

// The client's requests handed to a directory in this process as its listener would; `seen` hears each one.
inline TeamClient::Transport inProcess(TeamHomeServer& server,
                                       const std::function<void(const TeamClient::Request&)>& seen = {}) {
  return [&server, seen](const TeamClient::Request& r, const std::optional<QString>&) {
    if (seen) seen(r);
    QHash<QString, QString> query;
    for (const auto& [k, v] : QUrlQuery(r.url).queryItems(QUrl::FullyDecoded)) query.insert(k, v);
    std::optional<QString> auth;
    if (r.token) auth = QStringLiteral("Bearer ") + *r.token;
    const auto a = server.handle({r.method, r.url.path(), query, auth, r.body, "127.0.0.1"});
    return TeamClient::Reply{a.status, a.body, false};
  };
}

inline QUrl directoryUrl() { return QUrl(QStringLiteral("https://annuaire.example:8791")); }

}  // namespace team_test
