/*
 * Feeds raw HTTP request text to StatusPage::route and checks the status, the body and the head
 * that come back, without opening a socket. The tests then cover what surrounds route: making and
 * comparing keys, reading a public address out of a tunnel tool's output, and ConnectionGate's
 * budget per address. carriesKey and route read the same request text and have to agree, so the
 * last test runs both on the same rows. Time is passed in as a value, so the gate is tested
 * without waiting.
 */
#include "core/status/status_page.h"

#include <QJsonDocument>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// Has the 22 characters that newKey gives, and skips l, one of the letters refused in new keys.
// Some requests below spell this value out by hand, so it can't change alone.
const QString key = QStringLiteral("abcdefghijkmnopqrstuvw");

// The callback supplies the body of /status.json. Its fixed text lets a row tell that the data was
// served and not the page or the manifest.
StatusPage::Response get(const QString& request) {
  return StatusPage::route(request, key, [] { return QByteArrayLiteral("[{\"x\":1}]"); });
}

// The key is checked before the path: /autre without a key gets 403, while /status.jso with the
// right key gets 404. A caller without the key therefore can't learn which paths exist.
TEST(StatusPageRoute, AnswersByRequestLineKeyAndPath) {
  const QString ok = QStringLiteral("/?k=") + key;
  // Extra spaces between the parts and blank lines before the request are tolerated. A bare \n as
  // line end, a fourth word, a missing version or a lowercase one gives 400. Method and path are
  // case-sensitive, and when k is given twice the first one counts: key then zzz is served, zzz
  // then key is refused.
  const struct {
    QString request;
    int status;
    const char* body;  // start of the body; null: the page
  } cases[] = {
      {QStringLiteral("GET ") + ok + QStringLiteral(" HTTP/1.1\r\nHost: x\r\n\r\n"), 200, nullptr},
      {QStringLiteral("GET   ") + ok + QStringLiteral("   HTTP/1.1\r\n\r\n"), 200, nullptr},
      {QStringLiteral("\r\n\r\nGET ") + ok + QStringLiteral(" HTTP/1.1\r\n\r\n"), 200, nullptr},
      {QStringLiteral("GET /index.html?k=") + key + QStringLiteral(" HTTP/1.0\r\n\r\n"), 200, nullptr},
      {QStringLiteral("GET ") + ok + QStringLiteral(" HTTP/1.1\nHost: x\n\n"), 400, "Requête invalide"},
      {QStringLiteral("GET ") + ok + QStringLiteral(" HTTP/1.1 extra\r\n\r\n"), 400, "Requête invalide"},
      {QStringLiteral("GET ") + ok + QStringLiteral("\r\n\r\n"), 400, "Requête invalide"},
      {QStringLiteral("GET ") + ok + QStringLiteral(" http/1.1\r\n\r\n"), 400, "Requête invalide"},
      {QString(), 400, "Requête invalide"},
      {QStringLiteral("HEAD ") + ok + QStringLiteral(" HTTP/1.1\r\n\r\n"), 405, "Lecture seule"},
      {QStringLiteral("POST ") + ok + QStringLiteral(" HTTP/1.1\r\n\r\n"), 405, "Lecture seule"},
      {QStringLiteral("get ") + ok + QStringLiteral(" HTTP/1.1\r\n\r\n"), 405, "Lecture seule"},
      {QStringLiteral("GET / HTTP/1.1\r\n\r\n"), 403, "Code de suivi"},
      {QStringLiteral("GET /?k= HTTP/1.1\r\n\r\n"), 403, "Code de suivi"},
      {QStringLiteral("GET /?k=abcdefghijkmnopqrstuvW HTTP/1.1\r\n\r\n"), 403, "Code de suivi"},
      {QStringLiteral("GET /?k=abc HTTP/1.1\r\n\r\n"), 403, "Code de suivi"},
      {QStringLiteral("GET /?k=%61bcdefghijkmnopqrstuvw HTTP/1.1\r\n\r\n"), 200, nullptr},  // percent-decoded
      {QStringLiteral("GET /?k=") + key + QStringLiteral("&k=zzz HTTP/1.1\r\n\r\n"), 200, nullptr},
      {QStringLiteral("GET /?k=zzz&k=") + key + QStringLiteral(" HTTP/1.1\r\n\r\n"), 403, "Code de suivi"},
      {QStringLiteral("GET /status.json?k=") + key + QStringLiteral(" HTTP/1.1\r\n\r\n"), 200, "[{\"x\":1}]"},
      {QStringLiteral("GET /manifest.json?k=") + key + QStringLiteral(" HTTP/1.1\r\n\r\n"), 200, R"({"name":"Vantel")"},
      {QStringLiteral("GET /status.jso?k=") + key + QStringLiteral(" HTTP/1.1\r\n\r\n"), 404, "Introuvable"},
      {QStringLiteral("GET /Status.json?k=") + key + QStringLiteral(" HTTP/1.1\r\n\r\n"), 404, "Introuvable"},
      {QStringLiteral("GET /status.json/?k=") + key + QStringLiteral(" HTTP/1.1\r\n\r\n"), 404, "Introuvable"},
      {QStringLiteral("GET /autre HTTP/1.1\r\n\r\n"), 403, "Code de suivi"},  // the key before the path
  };
  for (const auto& c : cases) {
    const StatusPage::Response r = get(c.request);
    EXPECT_EQ(r.status, c.status) << c.request.toStdString();
    // A null body stands for the HTML page, recognised by its content type so that its wording can
    // change without touching the table.
    if (c.body)
      EXPECT_TRUE(r.body.startsWith(c.body)) << c.request.toStdString() << " → " << r.body.constData();
    else
      EXPECT_EQ(r.contentType, QStringLiteral("text/html; charset=utf-8")) << c.request.toStdString();
  }
  // No key yet: every request is refused.
  EXPECT_EQ(StatusPage::route(QStringLiteral("GET /?k= HTTP/1.1\r\n\r\n"), QString(), {}).status, 403);
}

TEST(StatusPageRoute, TheHeadIsExactAndCountsBytes) {
  const StatusPage::Response page = get(QStringLiteral("GET /?k=") + key + QStringLiteral(" HTTP/1.1\r\n\r\n"));
  // Makes sure that the length in bytes and the length in characters differ: é is one QString unit
  // but two UTF-8 bytes. If they were equal, a Content-Length counted in characters would pass the
  // next check, yet a browser would cut the page short.
  ASSERT_NE(page.body.size(), StatusPage::html().size());  // the page holds non-ASCII characters
  // The whole head is compared, so adding, dropping or reordering a header fails here.
  EXPECT_EQ(page.head(), QStringLiteral("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                                        "Content-Length: ") +
                             QString::number(page.body.size()) +
                             QStringLiteral("\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
                                            "Referrer-Policy: no-referrer\r\nX-Frame-Options: DENY\r\n"
                                            "Connection: close\r\n\r\n"));
  EXPECT_TRUE(page.bytes().endsWith(page.body));
  EXPECT_TRUE(StatusPage::text(405, QStringLiteral("x"))
                  .head()
                  .startsWith(QStringLiteral("HTTP/1.1 405 Method Not Allowed\r\n")));
  // A status without a phrase of its own falls back to OK, while 405 above has its own.
  EXPECT_TRUE(StatusPage::text(299, QStringLiteral("x")).head().startsWith(QStringLiteral("HTTP/1.1 299 OK\r\n")));
  // The key is part of start_url, so a page installed on a phone's home screen opens with it.
  EXPECT_EQ(StatusPage::manifest(key),
            QByteArray("{\"name\":\"Vantel\",\"short_name\":\"Vantel\",\"start_url\":\"/?k=") + key.toUtf8() +
                "\",\"display\":\"standalone\",\"background_color\":\"#f5f5f7\",\"theme_color\":\"#f5f5f7\"}");
  // Names from other computers are put in as text, never as markup.
  EXPECT_FALSE(StatusPage::html().contains(QStringLiteral("innerHTML")));
  EXPECT_TRUE(StatusPage::html().contains(QStringLiteral("textContent")));
}

TEST(StatusPageKeys, NewKeysUseTheAlphabetAndCompareWhole) {
  QSet<QString> seen;
  for (int i = 0; i < 200; ++i) {
    const QString k = StatusPage::newKey();
    ASSERT_EQ(k.size(), 22);
    for (const QChar c : k)
      ASSERT_TRUE(QByteArray(StatusPage::keyAlphabet).contains(char(c.unicode()))) << k.toStdString();
    // These characters are easily confused when read or typed: 0 with O, and 1 with l and I. The
    // alphabet check above would still pass if one of them were added to the alphabet, so they are
    // looked for separately.
    EXPECT_FALSE(k.contains(QRegularExpression(QStringLiteral("[01lIO]"))));
    seen.insert(k);
  }
  // The set drops duplicates, so 200 entries mean that no key came twice. A generator restarted
  // from the same seed on each call would leave one.
  EXPECT_EQ(seen.size(), 200);
  EXPECT_TRUE(StatusPage::sameKey(key, key));
  // A prefix one character short is refused, and so is a key of full length that differs in its
  // first character alone. A comparison that stops at the shorter length, or looks at the end
  // only, fails one of the two.
  EXPECT_FALSE(StatusPage::sameKey(key, key.left(21)));
  EXPECT_FALSE(StatusPage::sameKey(key, QStringLiteral("bbcdefghijkmnopqrstuvw")));
  EXPECT_FALSE(StatusPage::sameKey(key, QString()));
}

// The tool's name for this computer becomes the address the phones open with the key: only a plain host name of the
// tailnet is taken, never one that hides another host, a path or a query around the suffix.
TEST(StatusPageTunnels, OnlyAHostNameOfTheTailnetIsAFunnelAddress) {
  const struct {
    const char* name;
    bool taken;
  } cases[] = {
      {"regie.tail1234.ts.net", true},
      {"regie-2.tail1234.ts.net.", true},
      {"regie.tail1234.ts.net@evil.example/x.ts.net", false},
      {"evil.example/?.ts.net", false},
      {"evil.example#.ts.net", false},
      {"evil.example:443.ts.net", false},
      {"javascript:alert(1)//x.ts.net", false},
      {"r\u00e9gie.tail1234.ts.net", false},
      {"regie tail1234.ts.net", false},
      {"regie..ts.net", false},
      {"regie.tail1234.ts.net\\n", false},
      {".ts.net", false},
  };
  for (const auto& c : cases) {
    // The name goes into the JSON unescaped. The row ending in a backslash and n therefore becomes
    // a real line break once parsed, which must not slip past the host name check.
    const QByteArray json = QByteArray(R"({"Self":{"DNSName":")") + c.name + R"("}})";
    const auto url = StatusPage::funnelURL(json);
    EXPECT_EQ(url.has_value(), c.taken) << c.name << " gave " << url.value_or(QString()).toStdString();
  }
}

TEST(StatusPageTunnels, AddressesFoundInTheToolsOutput) {
  EXPECT_EQ(StatusPage::funnelURL(R"({"Self":{"DNSName":"regie.tail1234.ts.net."}})"),
            QStringLiteral("https://regie.tail1234.ts.net"));
  EXPECT_FALSE(StatusPage::funnelURL(R"({"Self":{"DNSName":"regie.example.com."}})"));
  // JSON without Self and text that is not JSON both give no address instead of an error.
  EXPECT_FALSE(StatusPage::funnelURL(R"({"Peer":{}})"));
  EXPECT_FALSE(StatusPage::funnelURL("pas du json"));
  // The address is picked out of a log line, leaving the spaces and bars around it behind.
  EXPECT_EQ(StatusPage::tunnelURL(QStringLiteral("INF |  https://calm-river-12.trycloudflare.com  |")),
            QStringLiteral("https://calm-river-12.trycloudflare.com"));
  // An X in place of the dot catches a pattern in which the dot matches any character.
  EXPECT_FALSE(StatusPage::tunnelURL(QStringLiteral("https://calm.trycloudflareXcom")));
  EXPECT_FALSE(StatusPage::tunnelURL(QStringLiteral("https://CALM.trycloudflare.com")));
}

TEST(ConnectionGate, LimitsEachAddressWithinAMinute) {
  const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'700'000'000);
  ConnectionGate gate(60);
  // The sixty hits fall at 0, 100 and so on up to 5,900 ms. At 59,999 ms they are all still inside
  // the minute; at 60,000 ms the first alone has left it, which frees one place.
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(gate.allow(QStringLiteral("10.0.0.2"), t0.addMSecs(qint64(i) * 100)));
  EXPECT_FALSE(gate.allow(QStringLiteral("10.0.0.2"), t0.addSecs(30)));  // the 61st within a minute
  EXPECT_FALSE(gate.allow(QStringLiteral("10.0.0.2"), t0.addMSecs(59'999)));
  EXPECT_TRUE(
      gate.allow(QStringLiteral("10.0.0.2"), t0.addSecs(60)));  // the oldest is 60 s old: refusals did not count
  EXPECT_TRUE(gate.allow(QStringLiteral("10.0.0.3"), t0.addSecs(30)));  // another address has its own budget

  // Past 256 addresses the silent ones are forgotten.
  ConnectionGate many(60);
  for (int i = 0; i < 256; ++i) many.allow(QStringLiteral("a%1").arg(i), t0);
  // The 256 earlier addresses were last seen two minutes before, so the arrival of the 257th
  // clears them and leaves its own entry. Without this the map would grow with each new address.
  many.allow(QStringLiteral("late"), t0.addSecs(120));
  EXPECT_EQ(many.hits.size(), 1);
}

// Only a request the page answers with its data carries the key: the rest is counted against the budget.
TEST(StatusPage, ARequestCarriesTheKeyOnlyWhenRouteWouldServeIt) {
  const QString key = QStringLiteral("abcdefghijkmnopqrstuvw");
  // The key has to be the value of k: under another name, as in /x?a=, it does not count. One
  // wrong last character, one missing character, another method or a missing version is enough to
  // lose it.
  const struct {
    const char* request;
    bool keyed;
  } cases[] = {
      {"GET /status.json?k=abcdefghijkmnopqrstuvw HTTP/1.1\r\n\r\n", true},
      {"GET /?k=abcdefghijkmnopqrstuvw HTTP/1.1\r\nHost: x\r\n\r\n", true},
      {"\r\nGET /?k=abcdefghijkmnopqrstuvw HTTP/1.1\r\n\r\n", true},
      {"GET /status.json?k=abcdefghijkmnopqrstuvx HTTP/1.1\r\n\r\n", false},
      {"GET /status.json?k=abcdefghijkmnopqrstuv HTTP/1.1\r\n\r\n", false},
      {"GET /status.json HTTP/1.1\r\n\r\n", false},
      {"POST /status.json?k=abcdefghijkmnopqrstuvw HTTP/1.1\r\n\r\n", false},
      {"GET /status.json?k=abcdefghijkmnopqrstuvw\r\n\r\n", false},
      {"GET /x?a=abcdefghijkmnopqrstuvw HTTP/1.1\r\n\r\n", false},
      {"", false},
  };
  for (const auto& c : cases) {
    const QString request = QString::fromUtf8(c.request);
    EXPECT_EQ(StatusPage::carriesKey(request, key), c.keyed) << c.request;
    // Checks that what carriesKey accepts is not refused by route. The callback is empty here, so
    // route also has to get through a keyed /status.json without one.
    if (c.keyed) {
      EXPECT_NE(StatusPage::route(request, key, {}).status, 403) << c.request;
    }
  }
  // With no key set, an empty k would equal it as text, and that must not count as carrying the
  // key.
  EXPECT_FALSE(StatusPage::carriesKey(QStringLiteral("GET /?k= HTTP/1.1\r\n\r\n"), QString()));
}

}  // namespace
