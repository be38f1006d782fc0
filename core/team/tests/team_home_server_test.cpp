/*
 * Drives a team directory server in process: requests go straight to its handle(), and the tests
 * check the status and JSON that come back. Directory holds a temporary folder, a clock set by
 * hand and the server over them; call() and raw() build requests and turn responses into an
 * Answer. team() has to run before member(), because an invitation needs an administrator's token.
 * Time moves when a test assigns the clock, so expiries, leases and rate windows are checked to
 * the millisecond without waiting. Two tests also close the server and reopen it on the same
 * folder to see what the database kept.
 */
#include "core/team/team_home_server.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

using Server = TeamHomeServer;

// A response cut down to what the tests compare. error() gives an empty string when the body has
// no "erreur", so a success compares equal to "".
struct Answer {
  int status;
  QJsonObject body;
  QString error() const { return body.value(QLatin1String("erreur")).toString(); }
};

// The order of the members matters: the server is declared last and so destroyed first, while its
// folder and the clock it reads still exist. The clock callback holds this, so the object must
// stay where it was built.
struct Directory {
  QTemporaryDir dir;
  // Fixed and in UTC, so expected expiry texts can be written out in the tests and don't depend on
  // the host's time zone.
  QDateTime clock = QDateTime(QDate(2026, 5, 1), QTime(10, 0), QTimeZone::utc());
  std::unique_ptr<Server> server;
  Directory() { open(); }
  // Also reopens the same folder, with the clock installed again on the new server. make_unique
  // builds the new server before the assignment destroys the old one, so a test that reopens calls
  // server.reset() first; otherwise two servers would briefly hold the same database.
  void open() {
    server = std::make_unique<Server>(dir.filePath(QStringLiteral("Annuaire de l'équipe")));
    server->setClock([this] { return clock; });
  }
  // An empty body is sent as zero bytes, not as "{}", and an empty token leaves the Authorization
  // header out. Requests share one address by default, so a test about limits by address passes
  // its own.
  Answer call(const QString& method, const QString& path, const QJsonObject& body = {}, const QString& token = {},
              const QString& ip = QStringLiteral("10.0.0.1"), const QHash<QString, QString>& query = {}) {
    Server::Request r{method,
                      path,
                      query,
                      std::nullopt,
                      body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson(QJsonDocument::Compact),
                      ip};
    if (!token.isEmpty()) r.authorization = QStringLiteral("Bearer ") + token;
    const auto response = server->handle(r);
    // A response that isn't a JSON object becomes an empty object here: error() is then "" and
    // value() gives undefined, rather than the test crashing.
    return {response.status, QJsonDocument::fromJson(response.body).object()};
  }
  // Sends the bytes as they are, for bodies that call() could not produce, such as an array or
  // malformed sizes. It has no token, and its separate address keeps these requests out of the
  // count of call()'s default one.
  Answer raw(const QString& method, const QString& path, const QByteArray& body) {
    const auto response = server->handle({method, path, {}, std::nullopt, body, QStringLiteral("10.0.0.9")});
    return {response.status, QJsonDocument::fromJson(response.body).object()};
  }
  // A team made with a fresh install code; its admin's token.
  QString team(QString* teamId = nullptr) {
    const QString code = server->newInstallCode();
    const auto a = call("POST", "v1/equipes", {{"code", code}, {"ordinateur", "ADMIN-0001"}, {"jeton", token('a')}});
    EXPECT_EQ(a.status, 200);
    if (teamId) *teamId = a.body.value("equipe").toString();
    return token('a');
  }
  // The same letter gives the same token, so a test can name a computer's token again without
  // having kept it.
  static QString token(char c) { return QString(44, QLatin1Char(c)); }
  // Invites and joins a computer with that role; its token.
  QString member(const QString& admin, const QString& id, char t, const QString& role = QStringLiteral("membre")) {
    const QString lookup = QString(64, QLatin1Char(t));
    EXPECT_EQ(call("POST", "v1/invitations", {{"cle", lookup}, {"paquet", "PAQUET"}, {"role", role}}, admin).status,
              200);
    const auto j = call("POST", "v1/rejoindre", {{"cle", lookup}, {"ordinateur", id}, {"jeton", token(t)}});
    EXPECT_EQ(j.status, 200) << j.error().toStdString();
    return token(t);
  }
  // Sends count packets of the given size, measured before base64, each filled with a different
  // byte. The status and error come back as two strings so that one comparison checks both.
  QStringList push(const QString& token, int count, int bytes) {
    QJsonArray list;
    for (int i = 0; i < count; ++i) list.append(QString::fromLatin1(QByteArray(bytes, char('A' + i)).toBase64()));
    const auto a = call("POST", "v1/changements", {{"paquets", list}}, token);
    return {QString::number(a.status), a.error()};
  }
};

// Follows install codes through their life: format, refusals that don't use them up, the seven-day
// limit and single use.
TEST(TeamHomeServer, InstallCodesCreateOneTeamWithinSevenDays) {
  Directory d;
  EXPECT_EQ(d.call("GET", "v1/etat").body, (QJsonObject{{"ok", true}, {"version", "1.0.0-mac"}}));
  const QString code = d.server->newInstallCode();
  // The alphabet leaves out I, L, O, U, 0 and 1.
  EXPECT_TRUE(QRegularExpression("^VS-[A-HJKMNP-TV-Z2-9]{4}-[A-HJKMNP-TV-Z2-9]{4}-[A-HJKMNP-TV-Z2-9]{4}$")
                  .match(code)
                  .hasMatch())
      << code.toStdString();
  // Zero bytes pass the JSON check, so the refusal comes from the absent code and not from
  // "json-invalide".
  EXPECT_EQ(d.raw("POST", "v1/equipes", {}).error(), "code-installation-invalide")
      << "an empty body is an empty object";
  // A refused computer leaves the code unused.
  EXPECT_EQ(
      d.call("POST", "v1/equipes", {{"code", code}, {"ordinateur", "court"}, {"jeton", Directory::token('a')}}).error(),
      "ordinateur-invalide");
  d.clock = d.clock.addSecs(604800);  // exactly seven days: still good
  // The server must accept a code typed in lower case and without its hyphens.
  const QString typed = code.toLower().remove('-');
  const auto made =
      d.call("POST", "v1/equipes", {{"code", typed}, {"ordinateur", "ADMIN-0001"}, {"jeton", Directory::token('a')}});
  ASSERT_EQ(made.status, 200) << made.error().toStdString();
  EXPECT_EQ(made.body.value("role"), "admin");
  EXPECT_EQ(made.body.value("equipe").toString().size(), 36);
  // The id and token are new, so the refusal can come only from the code, which the team above has
  // used.
  EXPECT_EQ(d.call("POST", "v1/equipes",
                   {{"code", code}, {"ordinateur", "ADMIN-0002"}, {"jeton", Directory::token('b')}})
                .error(),
            "code-installation-invalide");
  const QString late = d.server->newInstallCode();
  // One millisecond past seven days, counted from the moment this second code was made and not
  // from the start of the test.
  d.clock = d.clock.addMSecs(qint64(604800) * 1000 + 1);
  EXPECT_EQ(d.call("POST", "v1/equipes",
                   {{"code", late}, {"ordinateur", "ADMIN-0003"}, {"jeton", Directory::token('c')}})
                .error(),
            "code-installation-invalide");
  // A token already registered: 409, and the code stays usable.
  const QString again = d.server->newInstallCode();
  // The token belongs to the first team's admin while the id is new, so the token alone causes the
  // conflict. The next request changes nothing but the token and succeeds with the same code.
  EXPECT_EQ(d.call("POST", "v1/equipes",
                   {{"code", again}, {"ordinateur", "ADMIN-0004"}, {"jeton", Directory::token('a')}})
                .status,
            409);
  EXPECT_EQ(d.call("POST", "v1/equipes",
                   {{"code", again}, {"ordinateur", "ADMIN-0004"}, {"jeton", Directory::token('d')}})
                .status,
            200);
}

// Clock steps add up through this test: each expiry is counted from the time its own invitation
// was made.
TEST(TeamHomeServer, InvitationsAreJoinedOnceBeforeTheyExpire) {
  Directory d;
  QString teamId;
  const QString admin = d.team(&teamId);
  const QString lookup(64, 'f');
  const auto invited =
      d.call("POST", "v1/invitations", {{"cle", lookup}, {"paquet", "PAQUET"}, {"role", "lecture"}}, admin);
  ASSERT_EQ(invited.status, 200);
  // Twenty-four hours after the clock's 1 May, 10:00.
  EXPECT_EQ(invited.body.value("expire"), "2026-05-02T10:00:00.000");
  EXPECT_EQ(d.call("POST", "v1/invitations", {{"cle", lookup}, {"paquet", "X"}}, admin).error(), "deja-connu");
  EXPECT_EQ(d.call("POST", "v1/invitations", {{"cle", "court"}, {"paquet", "X"}}, admin).error(),
            "invitation-invalide");
  // The key has the accepted length, so it is the packet of 4,097 characters that is refused.
  EXPECT_EQ(
      d.call("POST", "v1/invitations", {{"cle", QString(64, 'g')}, {"paquet", QString(4097, 'x')}}, admin).error(),
      "invitation-invalide");
  d.clock = d.clock.addSecs(86400);  // its expiry, to the millisecond: still good
  const auto joined =
      d.call("POST", "v1/rejoindre", {{"cle", lookup}, {"ordinateur", "LECTEUR-01"}, {"jeton", Directory::token('l')}});
  ASSERT_EQ(joined.status, 200);
  // The whole body is compared: the role and packet come from the invitation, since the join
  // request names neither.
  EXPECT_EQ(joined.body, (QJsonObject{{"equipe", teamId}, {"role", "lecture"}, {"paquet", "PAQUET"}}));
  // A used invitation gets the same error as one that never existed.
  EXPECT_EQ(d.call("POST", "v1/rejoindre",
                   {{"cle", lookup}, {"ordinateur", "LECTEUR-02"}, {"jeton", Directory::token('m')}})
                .error(),
            "invitation-inconnue");
  EXPECT_EQ(d.push(Directory::token('l'), 1, 10), (QStringList{"403", "lecture-seule"}));
  EXPECT_EQ(
      d.call("POST", "v1/invitations", {{"cle", QString(64, 'h')}, {"paquet", "X"}}, Directory::token('l')).error(),
      "reserve-admin");
  // A rescue invitation is an admin's, never expires, and replaces the previous unused one.
  const auto rescue =
      d.call("POST", "v1/invitations",
             {{"cle", QString(64, 'r')}, {"paquet", "R1"}, {"role", "lecture"}, {"secours", true}}, admin);
  EXPECT_EQ(rescue.body.value("expire"), "9999-12-31T00:00:00.000Z");
  // No role is given here, yet the join below yields an admin: "secours" decides the role.
  d.call("POST", "v1/invitations", {{"cle", QString(64, 's')}, {"paquet", "R2"}, {"secours", true}}, admin);
  // R1 was replaced by R2. The id and token refused here are accepted in the next join, so a
  // failed join registers neither.
  EXPECT_EQ(d.call("POST", "v1/rejoindre",
                   {{"cle", QString(64, 'r')}, {"ordinateur", "SECOURS-1"}, {"jeton", Directory::token('q')}})
                .error(),
            "invitation-inconnue");
  d.clock = d.clock.addYears(5);
  const auto saved = d.call("POST", "v1/rejoindre",
                            {{"cle", QString(64, 's')}, {"ordinateur", "SECOURS-1"}, {"jeton", Directory::token('q')}});
  EXPECT_EQ(saved.body.value("role"), "admin");
  // An expired ordinary invitation cannot be joined.
  d.call("POST", "v1/invitations", {{"cle", QString(64, 't')}, {"paquet", "T"}}, admin);
  d.clock = d.clock.addMSecs(qint64(86400) * 1000 + 1);
  EXPECT_EQ(d.call("POST", "v1/rejoindre",
                   {{"cle", QString(64, 't')}, {"ordinateur", "TARD-0001"}, {"jeton", Directory::token('t')}})
                .error(),
            "invitation-inconnue");
}

// Change numbers run on through this test: refused pushes take none, the packet of 1,048,576 bytes
// takes 1, and the four of a million take 2 to 5. The cursors below rely on that.
TEST(TeamHomeServer, PushesAreCheckedAndPulledInPagesBySize) {
  Directory d;
  const QString admin = d.team();
  // The packets are one byte long, so their number is what is refused.
  EXPECT_EQ(d.push(admin, 201, 1), (QStringList{"400", "paquets-invalides"}));
  QJsonArray withEmpty{QString::fromLatin1(QByteArray("x").toBase64()), QString()};
  // One empty packet refuses the whole list, including the good one before it.
  EXPECT_EQ(d.call("POST", "v1/changements", {{"paquets", withEmpty}}, admin).error(), "paquets-invalides");
  // The limit of 1,048,576 bytes applies to the decoded packet; its base64 text is longer, at
  // 1,398,104 characters.
  EXPECT_EQ(d.push(admin, 1, 1048577), (QStringList{"413", "paquet-trop-gros"}));
  EXPECT_EQ(d.push(admin, 1, 1048576), (QStringList{"200", ""}));
  // Four packets of a million bytes (one request each: four would pass the body's limit): a page of three, then one.
  qint64 last = 0;
  for (int i = 0; i < 4; ++i) {
    const QJsonArray one{QString::fromLatin1(QByteArray(1000000, char('a' + i)).toBase64())};
    last = d.call("POST", "v1/changements", {{"paquets", one}}, admin).body.value("dernier").toInteger();
  }
  EXPECT_EQ(last, 5);
  // The cursor is exclusive: from 1, changes 2, 3 and 4 fill the page, and 5 remains, hence
  // "suite".
  const auto first = d.call("GET", "v1/changements", {}, admin, "10.0.0.1", {{"depuis", "1"}});
  ASSERT_EQ(first.body.value("changements").toArray().size(), 3);
  EXPECT_TRUE(first.body.value("suite").toBool());
  EXPECT_EQ(first.body.value("changements").toArray()[0].toObject().value("de"), "ADMIN-0001");
  // A page's text is what the general JSON writer gives for what it holds, a page that says more follows or not.
  for (const char* since : {"1", "3"}) {
    // Built by hand because call() returns parsed JSON, and this check needs the exact bytes.
    Server::Request raw{QStringLiteral("GET"), QStringLiteral("v1/changements"),
                        {{"depuis", since}},   QStringLiteral("Bearer ") + admin,
                        QByteArray(),          QStringLiteral("10.0.0.1")};
    const QByteArray text = d.server->handle(raw).body;
    // QJsonObject keeps its keys sorted and Compact adds no spaces, so the server's text must have
    // sorted keys and no extra blanks to survive this round trip unchanged.
    EXPECT_EQ(text, QJsonDocument::fromJson(text).toJson(QJsonDocument::Compact)) << since;
    EXPECT_EQ(QJsonDocument::fromJson(text).object().value("changements").toArray().size(), since[0] == '1' ? 3 : 2);
  }
  // A leading plus sign is read as part of the number: after 4, change 5 is left.
  const auto second = d.call("GET", "v1/changements", {}, admin, "10.0.0.1", {{"depuis", "+4"}});
  EXPECT_EQ(second.body.value("changements").toArray().size(), 1);
  EXPECT_FALSE(second.body.value("suite").toBool());
  // Past the end, "dernier" gives the last real change, 5, and doesn't echo the 99 that was asked
  // for.
  const auto beyond = d.call("GET", "v1/changements", {}, admin, "10.0.0.1", {{"depuis", "99"}});
  EXPECT_TRUE(beyond.body.value("changements").toArray().isEmpty());
  EXPECT_EQ(beyond.body.value("dernier").toInteger(), 5);
  EXPECT_FALSE(beyond.body.value("suite").toBool());
  EXPECT_EQ(d.call("GET", "v1/changements", {}, admin, "10.0.0.1", {{"depuis", "x"}})
                .body.value("changements")
                .toArray()
                .size(),
            3)
      << "an unreadable cursor counts as 0";
  // Another team never sees them.
  Directory other;
  EXPECT_TRUE(other.call("GET", "v1/changements", {}, other.team()).body.value("changements").toArray().isEmpty());
}

// Each request is built so that the earliest check it fails names the error; moving a check in the
// server would change these answers.
TEST(TeamHomeServer, RequestsAreRefusedInTheirOrder) {
  Directory d;
  // Valid JSON isn't enough: an array or a bare number is refused because a body must be an
  // object.
  EXPECT_EQ(d.raw("POST", "v1/equipes", "[1, 2]").error(), "json-invalide");
  EXPECT_EQ(d.raw("POST", "v1/equipes", "12").error(), "json-invalide");
  // One byte over 4 MiB (4,194,304). The size is judged first, as these blanks would otherwise
  // reach the JSON check.
  EXPECT_EQ(d.raw("POST", "v1/equipes", QByteArray(4194305, ' ')).status, 413);
  // Two bytes of "{}" and 4,194,302 blanks make exactly the limit. Blanks after a JSON value are
  // legal, so the request gets as far as the code check.
  EXPECT_EQ(d.raw("POST", "v1/equipes", "{}" + QByteArray(4194302, ' ')).error(), "code-installation-invalide");
  // Methods are matched with their case, whereas empty path segments are ignored, as the next
  // request shows.
  EXPECT_EQ(d.call("get", "v1/etat").error(), "introuvable");
  EXPECT_EQ(d.call("GET", "//v1//etat/").status, 200);
  const QString admin = d.team();
  // A valid admin token is sent, so the refusal is about the path: a removal takes exactly one id
  // after "ordinateurs".
  EXPECT_EQ(d.call("DELETE", "v1/ordinateurs", {}, admin).error(), "introuvable");
  EXPECT_EQ(d.call("DELETE", "v1/ordinateurs/A/B", {}, admin).error(), "introuvable");
  EXPECT_EQ(d.call("GET", "v1/ordinateurs").error(), "non-connecte");
  // The token itself is valid; the scheme in front of it is what gets 401.
  Server::Request basic{"GET", "v1/ordinateurs", {}, QStringLiteral("Basic ") + admin, {}, "10.0.0.2"};
  EXPECT_EQ(d.server->handle(basic).status, 401);
}

// Requests without a known token are counted by address, 30 to a window; those with one are
// counted by token, 1,200 to a window. The clock stands still inside each loop so that its
// requests share a window.
TEST(TeamHomeServer, RateLimitsByAddressAndByTokenRemovedTokensIncluded) {
  Directory d;
  for (int i = 0; i < 30; ++i) ASSERT_EQ(d.call("GET", "v1/etat", {}, {}, "10.0.0.7").status, 200) << i;
  EXPECT_EQ(d.call("GET", "v1/etat", {}, {}, "10.0.0.7").error(), "trop-de-requetes");
  EXPECT_EQ(d.call("GET", "v1/ordinateurs", {}, Directory::token('z'), "10.0.0.7").error(), "trop-de-requetes")
      << "an unknown token from a spent address";
  EXPECT_EQ(d.call("GET", "v1/etat", {}, {}, "10.0.0.8").status, 200) << "another address";
  d.clock = d.clock.addSecs(601);
  EXPECT_EQ(d.call("GET", "v1/etat", {}, {}, "10.0.0.7").status, 200) << "a new window";

  const QString admin = d.team();
  const QString member = d.member(admin, "MEMBRE-001", 'm');
  EXPECT_EQ(d.call("DELETE", "v1/ordinateurs/MEMBRE-001", {}, admin).status, 200);
  int refused = 0;
  // These come from one address, far beyond its 30, which shows that a registered token isn't held
  // to the address limit. The token starts at zero because member() sent it in a body, not as
  // Authorization.
  for (int i = 0; i < 1201; ++i) {
    const auto a = d.call("GET", "v1/ordinateurs", {}, member);
    if (i < 1200) {
      ASSERT_EQ(a.error(), "ordinateur-retire") << i;
    } else {
      refused += a.error() == "trop-de-requetes";
    }
  }
  EXPECT_EQ(refused, 1) << "a removed computer's token is counted like any other";
  // The admin has used two requests of its window (the invitation and the removal).
  for (int i = 0; i < 1198; ++i) ASSERT_EQ(d.call("GET", "v1/ordinateurs", {}, admin).status, 200) << i;
  EXPECT_EQ(d.call("GET", "v1/ordinateurs", {}, admin).error(), "trop-de-requetes") << "the 1,201st of the window";
}

// The host's clock set back (an hour, a day) leaves no window starting ahead of it: the teammates are counted again
// from the new time instead of refused until the clock comes back to the old window's end.
TEST(TeamHomeServer, AClockSetBackStartsANewWindow) {
  for (const qint64 back : {qint64(3600), qint64(86400)}) {
    SCOPED_TRACE(back);
    // A new Directory for each step back, so the first pass leaves no counts to the second.
    Directory d;
    for (int i = 0; i < 30; ++i) ASSERT_EQ(d.call("GET", "v1/etat", {}, {}, "10.0.0.7").status, 200) << i;
    ASSERT_EQ(d.call("GET", "v1/etat", {}, {}, "10.0.0.7").error(), "trop-de-requetes");
    d.clock = d.clock.addSecs(-back);
    // Thirty more pass and the next is refused: the count restarted from zero, and the limit
    // itself still holds.
    for (int i = 0; i < 30; ++i) ASSERT_EQ(d.call("GET", "v1/etat", {}, {}, "10.0.0.7").status, 200) << i;
    EXPECT_EQ(d.call("GET", "v1/etat", {}, {}, "10.0.0.7").error(), "trop-de-requetes") << "still limited";
  }
}

// The steps depend on one another: the invitation with key 'i' stays open from start to end, and
// the promotion of MEMBRE-001 halfway is what later lets ADMIN-0001 leave.
TEST(TeamHomeServer, TheLastAdminStaysAndEachIdIsOneComputer) {
  Directory d;
  const QString admin = d.team();
  const QString member = d.member(admin, "MEMBRE-001", 'm');
  const QString other = d.member(admin, "MEMBRE-002", 'n');
  // An invitee naming an id of the team (listed to every member) is refused, whatever its case, removed ones
  // included, and the invitation stays usable.
  EXPECT_EQ(d.call("POST", "v1/invitations", {{"cle", QString(64, 'i')}, {"paquet", "P"}}, admin).status, 200);
  for (const char* taken : {"ADMIN-0001", "admin-0001", "MEMBRE-001"}) {
    const auto j =
        d.call("POST", "v1/rejoindre", {{"cle", QString(64, 'i')}, {"ordinateur", taken}, {"jeton", d.token('x')}});
    EXPECT_EQ(j.status, 409) << taken;
    EXPECT_EQ(j.error(), "deja-connu") << taken;
  }
  // The refused joins must not have registered their token; a registered one would be answered
  // with the list.
  EXPECT_EQ(d.call("GET", "v1/ordinateurs", {}, d.token('x')).error(), "non-connecte");
  EXPECT_EQ(d.call("POST", "v1/ordinateurs/ADMIN-0001/role", {{"role", "membre"}}, admin).error(), "dernier-admin");
  // Giving the last admin the role it already has is allowed, since the team still has its admin
  // afterwards.
  EXPECT_EQ(d.call("POST", "v1/ordinateurs/ADMIN-0001/role", {{"role", "admin"}}, admin).status, 200);
  EXPECT_EQ(d.call("DELETE", "v1/ordinateurs/ADMIN-0001", {}, admin).error(), "dernier-admin");
  EXPECT_EQ(d.call("POST", "v1/ordinateurs/MEMBRE-001/role", {{"role", "chef"}}, admin).error(), "role-invalide");
  EXPECT_EQ(d.call("POST", "v1/ordinateurs/INCONNU-01/role", {{"role", "membre"}}, admin).error(),
            "ordinateur-inconnu");
  EXPECT_EQ(d.call("POST", "v1/ordinateurs/MEMBRE-001/role", {{"role", "lecture"}}, member).error(), "reserve-admin");
  EXPECT_EQ(d.call("POST", "v1/ordinateurs/MEMBRE-001/role", {{"role", "admin"}}, admin).status, 200);
  const auto list = d.call("GET", "v1/ordinateurs", {}, other).body.value("ordinateurs").toArray();
  // Three and not four: the refused invitee isn't listed.
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list[1].toObject().value("role"), "admin");
  EXPECT_EQ(list[2].toObject().value("role"), "membre");
  // Now the first admin may go; a computer may remove itself; a removed id is not taken again.
  EXPECT_EQ(d.call("DELETE", "v1/ordinateurs/ADMIN-0001", {}, admin).status, 200);
  // A removed computer's token is still recognised and gets its own error, unlike the unknown
  // token above, which gets "non-connecte".
  EXPECT_EQ(d.call("GET", "v1/ordinateurs", {}, admin).error(), "ordinateur-retire");
  EXPECT_EQ(d.call("POST", "v1/rejoindre",
                   {{"cle", QString(64, 'i')}, {"ordinateur", "ADMIN-0001"}, {"jeton", d.token('x')}})
                .error(),
            "deja-connu");
  // This computer is an ordinary member: removing itself needs no admin role.
  EXPECT_EQ(d.call("DELETE", "v1/ordinateurs/MEMBRE-002", {}, other).status, 200);
  // The last admin was refused above while others remained in the team; with nobody else left, it
  // may go.
  EXPECT_EQ(d.call("DELETE", "v1/ordinateurs/MEMBRE-001", {}, member).status, 200) << "the last computer, alone";
}

// A directory whose database already holds an id joined twice (before the refusal): the first computer keeps it,
// so the only administrator can remove the invitee.
TEST(TeamHomeServer, AnIdJoinedTwiceBeforeIsLeftToItsFirstComputer) {
  Directory d;
  const QString admin = d.team();
  const QString member = d.member(admin, "MEMBRE-001", 'm');
  // The server must let go of the database before the test writes to it through its own
  // connection.
  d.server.reset();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(d.dir.filePath(QStringLiteral("Annuaire de l'équipe/annuaire.sqlite")).toUtf8().constData(),
                         &db),
            SQLITE_OK);
  // Adds a second computer under ADMIN-0001, an hour later than the first and in the team of
  // MEMBRE-001. The table holds the token's hash, so the row is written with Server::sha. Deleting
  // the migration's record makes the next open apply it again, this time over the doubled id.
  const QByteArray impostor =
      "INSERT INTO computer (tokenHash, id, team, role, added) SELECT '" + Server::sha(d.token('z')).toLatin1() +
      "', 'ADMIN-0001', team, 'membre', '2026-05-01T11:00:00.000' FROM computer WHERE id = 'MEMBRE-001'; "
      "DELETE FROM vantelMigration WHERE identifier = 'v4-un-ordinateur-par-id'";
  char* error = nullptr;
  // Runs both statements in one call. On failure SQLite allocates the message, which has to be
  // released with sqlite3_free; on success the pointer stays null and freeing it does nothing.
  const int done = sqlite3_exec(db, impostor.constData(), nullptr, nullptr, &error);
  EXPECT_EQ(done, SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
  d.open();
  // The later computer counts as removed, while the first keeps its access and its admin role.
  EXPECT_EQ(d.call("GET", "v1/ordinateurs", {}, d.token('z')).error(), "ordinateur-retire");
  EXPECT_EQ(d.call("GET", "v1/ordinateurs", {}, admin).status, 200);
  EXPECT_EQ(d.call("DELETE", "v1/ordinateurs/MEMBRE-001", {}, admin).status, 200);
}

// The tasks have one owner, the admin, and two helpers, so that a lease held by one can be tested
// against the other.
TEST(TeamHomeServer, TasksAreLeasedToOthersAnsweredByTheirHolderAndDeletedByTheirOwner) {
  Directory d;
  const QString admin = d.team();
  const QString helper = d.member(admin, "AIDE-00001", 'h');
  const QString second = d.member(admin, "AIDE-00002", 'i');
  // Tasks and results have the same shape, an id and a base64 packet, so this builds both.
  auto task = [](const char* id) {
    return QJsonObject{{"id", id}, {"paquet", QString::fromLatin1(QByteArray("tâche").toBase64())}};
  };
  EXPECT_EQ(d.call("POST", "v1/taches", {{"taches", QJsonArray{task("TACHE-0001"), task("TACHE-0002")}}}, admin).status,
            200);
  EXPECT_EQ(d.call("POST", "v1/taches", {{"taches", QJsonArray{task("court")}}}, admin).error(), "taches-invalides");
  EXPECT_TRUE(d.call("POST", "v1/taches/prendre", {{"max", 5}}, admin).body.value("taches").toArray().isEmpty())
      << "never its own";
  // A "max" of 0 is raised to 1: two tasks are waiting and one comes back.
  const auto taken = d.call("POST", "v1/taches/prendre", {{"max", 0}}, helper).body.value("taches").toArray();
  ASSERT_EQ(taken.size(), 1);
  EXPECT_EQ(taken[0].toObject().value("de"), "ADMIN-0001");
  // The lease lasts 900 seconds, its last instant included. The second helper asks for 25 and gets
  // TACHE-0002 alone.
  d.clock = d.clock.addSecs(900);  // the lease ends now: not free yet
  EXPECT_EQ(d.call("POST", "v1/taches/prendre", {{"max", 25}}, second).body.value("taches").toArray().size(), 1)
      << "only the other task";
  d.clock = d.clock.addMSecs(1);
  // The first helper's lease has run out but nobody took it since: its answer is kept.
  const QJsonObject answer{{"resultats", QJsonArray{task("TACHE-0001")}}};
  // An answer from a computer that doesn't hold the task isn't an error; it is left out of the
  // count.
  EXPECT_EQ(d.call("POST", "v1/taches/resultats", answer, second).body.value("enregistres").toInteger(), 0);
  EXPECT_EQ(d.call("POST", "v1/taches/resultats", answer, helper).body.value("enregistres").toInteger(), 1);
  EXPECT_EQ(d.call("POST", "v1/taches/resultats", answer, helper).body.value("enregistres").toInteger(), 0)
      << "answered";
  EXPECT_EQ(d.call("GET", "v1/taches/faites", {}, admin).body.value("resultats").toArray().size(), 1);
  QJsonArray ids;
  for (int i = 0; i < 250; ++i) ids.append(QStringLiteral("TACHE-%1").arg(i, 4, 10, QLatin1Char('0')));
  // 250 ids go in and 200 are counted, so the list is cut at 200. The count is of ids handled, not
  // of tasks deleted: just two tasks exist, both among the first 200.
  EXPECT_EQ(d.call("POST", "v1/taches/recues", {{"ids", ids}}, admin).body.value("supprimes").toInteger(), 200);
  EXPECT_TRUE(d.call("GET", "v1/taches/faites", {}, admin).body.value("resultats").toArray().isEmpty());
  // Fourteen days on, every task goes at the next take.
  d.call("POST", "v1/taches", {{"taches", QJsonArray{task("TACHE-0999")}}}, admin);
  // 14 × 86,400 = 1,209,600 seconds, plus one. The task was never leased, so without its age the
  // helper would receive it.
  d.clock = d.clock.addSecs(1209601);
  EXPECT_TRUE(d.call("POST", "v1/taches/prendre", {{"max", 10}}, helper).body.value("taches").toArray().isEmpty());
}

// The admin's token has to survive as well as the changes: after the reopening, the same token is
// accepted and the last number is still 2.
TEST(TeamHomeServer, TheDatabaseKeepsItsDataAcrossRestarts) {
  Directory d;
  const QString admin = d.team();
  EXPECT_EQ(d.push(admin, 2, 100), (QStringList{"200", ""}));
  d.server.reset();
  d.open();
  EXPECT_EQ(d.call("GET", "v1/changements", {}, admin).body.value("dernier").toInteger(), 2);
}

}  // namespace
