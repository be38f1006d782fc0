/*
 * Answers read-only HTTP requests with a page that shows cards, transfers and disks on a phone.
 * `route` takes the raw request text through form, method, key and path, in that order, and builds
 * a Response that goes out as head, then body. The page holds neither data nor key: its script
 * fetches status.json every five seconds with the query it was opened with, and draws the array
 * that `encode` produces. The field names in that array and those read by the script have to
 * agree. ConnectionGate keeps its own count of connections by address, and `route` does not
 * consult it.
 */
#include "core/status/status_page.h"

#include "common/platform_words.h"
#include "common/shown_name.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace {

// The words for the status line. A code without a case here goes out with "OK", so a new one needs
// its own line.
const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    default: return "OK";
  }
}

// Every text of the reports is shown on the phone: names typed on cards, disks and other computers, with their
// line breaks and direction controls written out as the application's own screens write them.
QJsonValue shownOnPage(const QJsonValue& value) {
  // Fixed words such as "copying" or "green" pass through here too, and the page's script compares
  // them with literals: ShownName::of has to leave plain words unchanged.
  if (value.isString()) return ShownName::of(value.toString());
  if (value.isArray()) {
    QJsonArray out;
    for (const QJsonValue& v : value.toArray()) out.append(shownOnPage(v));
    return out;
  }
  if (value.isObject()) {
    QJsonObject out = value.toObject();
    // Values are replaced and keys left as they are, since the script finds the fields by those
    // names.
    for (auto it = out.begin(); it != out.end(); ++it) it.value() = shownOnPage(it.value());
    return out;
  }
  // Numbers, booleans and null keep their type; the script calculates with the sizes and seconds.
  return value;
}

// The shared answer to a request line or an address that cannot be read.
StatusPage::Response invalid() { return StatusPage::text(400, QStringLiteral("Requête invalide")); }

// The page, its style and script inline. Every value from a report (names of cards, disks, computers, projects,
// alerts, notes: some come from other computers and team members) is put in with textContent, never as markup.
const char pageDocument[] = R"HTML(<!DOCTYPE html>
<html lang="fr"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width,initial-scale=1,viewport-fit=cover">
<meta name="apple-mobile-web-app-capable" content="yes">
<meta name="apple-mobile-web-app-title" content="Vantel">
<meta name="color-scheme" content="light dark">
<title>Vantel</title>
<link rel="manifest" id="mf">
<script>document.getElementById('mf').href='manifest.json'+location.search;</script>
<style>
:root{--bg:#f5f5f7;--card:#fff;--text:#1d1d1f;--sub:#86868b;--line:#e5e5ea;--orange:#e07a3f;--green:#2fa85a;--red:#d93a2f;--amber:#c98a12}
@media (prefers-color-scheme:dark){:root{--bg:#141416;--card:#1f1f23;--text:#f0f0f2;--sub:#9a9aa3;--line:#2c2c31;--orange:#ee8152;--green:#3fbf6e;--red:#ff6b6b;--amber:#e9b44c}}
body{margin:0;background:var(--bg);color:var(--text);font:15px -apple-system,system-ui,sans-serif;padding:calc(env(safe-area-inset-top) + 14px) 14px 40px}
.top{display:flex;align-items:center;gap:10px}
#light{width:16px;height:16px;border-radius:50%;background:var(--sub);flex:none}
h1{font-size:22px;margin:0}
#sub{font-size:13px;color:var(--sub);margin:4px 0 8px}
#sub.stale{color:var(--red);font-weight:600}
h2{font-size:12px;font-weight:600;text-transform:uppercase;letter-spacing:.04em;color:var(--sub);margin:18px 0 6px}
.box{background:var(--card);border-radius:14px;padding:12px 14px;margin-bottom:8px}
.row{display:flex;justify-content:space-between;align-items:baseline;gap:8px}
.name{font-weight:600;font-size:15px}
.note{font-size:12px;color:var(--sub)}
.bar{height:8px;background:var(--line);border-radius:4px;margin:6px 0 4px;overflow:hidden}
.bar>div{height:100%;border-radius:4px}
.pill{display:inline-flex;align-items:center;gap:6px;font-weight:600;padding:9px 12px;border-radius:11px;margin:0 6px 6px 0}
.dot{width:10px;height:10px;border-radius:50%;display:inline-block;flex:none}
.off{opacity:.5}
.alert{color:var(--red);font-weight:600;font-size:14px}
.blk+.blk{margin-top:12px}
.label{font-size:12px;color:var(--sub);margin:6px 0 4px}
</style></head><body>
<div class="top"><div id="light"></div><h1 id="title">Vantel</h1></div>
<div id="sub">Connexion…</div>
<div id="list"></div>
<script>
var lastOk=null;
function el(tag,cls,text){var e=document.createElement(tag);if(cls)e.className=cls;if(text!==undefined&&text!==null)e.textContent=String(text);return e;}
function size(b){b=Number(b)||0;if(b>=1e12)return (b/1e12).toFixed(2)+' To';var g=b/1e9;return (b>=1e10?g.toFixed(0):g.toFixed(1))+' Go';}
function hm(d){return new Date(d).toLocaleTimeString('fr-CH',{hour:'2-digit',minute:'2-digit'});}
function dur(s){if(s===undefined||s===null)return '';var m=Math.round(s/60);if(m<1)return 'moins d’une minute';if(m<60)return m+' min';return Math.floor(m/60)+' h '+(m%60)+' min';}
function col(l){return l==='green'?'var(--green)':l==='red'?'var(--red)':'var(--amber)';}
function bar(v,t,c){var b=el('div','bar'),f=el('div');var p=t>0?Math.max(0,Math.min(100,100*v/t)):0;f.style.width=p+'%';f.style.background=c;b.appendChild(f);return b;}
function row(a,b){var r=el('div','row');r.appendChild(el('span','name',a));r.appendChild(el('span','note',b));return r;}
function section(list,title){list.appendChild(el('h2','',title));}
function draw(reps){
 var list=document.getElementById('list');list.textContent='';
 if(!Array.isArray(reps))reps=[];
 var first=reps[0]||{},many=reps.length>1,shoot=first.shoot;
 for(var i=1;!shoot&&i<reps.length;i++)if(reps[i].shoot)shoot=reps[i].shoot;
 document.getElementById('title').textContent=shoot?shoot.project:(first.project||'Vantel');
 var tr=[],cards=[],alerts=[];
 reps.forEach(function(r){(r.transfers||[]).forEach(function(t){tr.push({t:t,mac:r.mac});});(r.cards||[]).forEach(function(c){cards.push(c);});(r.alerts||[]).forEach(function(a){alerts.push(many?r.mac+' : '+a:a);});});
 var red=alerts.length>0||cards.some(function(c){return c.light==='red';})||tr.some(function(x){return x.t.state==='error';});
 var busy=tr.some(function(x){return x.t.state==='copying'||x.t.state==='verifying';});
 document.getElementById('light').style.background=red?'var(--red)':busy?'var(--orange)':'var(--green)';
 if(alerts.length){section(list,'Alertes');var ab=el('div','box');alerts.forEach(function(a){ab.appendChild(el('div','alert','⚠︎ '+a));});list.appendChild(ab);}
 section(list,'Cartes');
 var imports=tr.filter(function(x){return x.t.kind==='import'&&x.t.state!=='done';});
 imports.forEach(function(x){var t=x.t,b=el('div','box');b.appendChild(row(t.card,t.etaSeconds!==undefined?'encore '+dur(t.etaSeconds):t.state==='verifying'?'vérification':'copie'));b.appendChild(bar(t.doneBytes,t.totalBytes,'var(--orange)'));b.appendChild(el('div','note',(many?x.mac+' · ':'')+size(t.doneBytes)+' / '+size(t.totalBytes)));list.appendChild(b);});
 if(!imports.length&&!cards.length){var nb=el('div','box');nb.appendChild(el('span','note','Aucune carte pour l’instant.'));list.appendChild(nb);}
 if(cards.length){var pb=el('div');cards.forEach(function(c){var p=el('span','pill'),d=el('span','dot'),cc=col(c.light);d.style.background=cc;p.style.color=cc;p.style.background='color-mix(in srgb,'+cc+' 13%,transparent)';p.appendChild(d);p.appendChild(el('span','',c.name+(c.light==='green'?' · formatable':'')));pb.appendChild(p);});list.appendChild(pb);}
 var labels={backup:'Sauvegarde',sync:'Synchro des monteurs',archive:'Archive',import:'Import'};
 var others=tr.filter(function(x){return x.t.kind!=='import'&&x.t.state!=='done';});
 if(others.length){section(list,'Transferts');others.forEach(function(x){var t=x.t,lab=labels[t.kind]||t.card,b=el('div','box');b.appendChild(row(lab,t.etaSeconds!==undefined?'fini dans '+dur(t.etaSeconds):Math.round(100*t.doneBytes/Math.max(1,t.totalBytes))+' %'));b.appendChild(bar(t.doneBytes,t.totalBytes,'var(--orange)'));if(many||t.card!==lab)b.appendChild(el('div','note',x.mac+' · '+t.card));list.appendChild(b);});}
 reps.forEach(function(r){if(r.sync){section(list,'Synchro');var b=el('div','box');b.appendChild(el('div','',r.sync.text));list.appendChild(b);}});
 var groups=[],byName={};
 reps.forEach(function(r){(r.disks||[]).forEach(function(d){var g=d.mac||r.mac;if(!byName[g]){byName[g]={name:g,disks:[],seen:{}};groups.push(byName[g]);}var gr=byName[g];var key=d.name+'\n'+d.role;if(gr.seen[key])return;gr.seen[key]=1;gr.disks.push(d);});});
 if(groups.length){section(list,'Disques');groups.forEach(function(g){if(groups.length>1)list.appendChild(el('div','label',g.name));var b=el('div','box');g.disks.forEach(function(d){var k=el('div','blk'+(d.mounted?'':' off'));var n=d.mounted?(d.freeBytes!==undefined?size(d.freeBytes)+' libres':d.role):(d.sleeping?'en veille':'débranché'+(d.lastSeenAt?' · vu à '+hm(d.lastSeenAt):''));k.appendChild(row(d.name,n));if(d.totalBytes&&d.freeBytes!==undefined)k.appendChild(bar(d.totalBytes-d.freeBytes,d.totalBytes,d.mounted?'var(--green)':'var(--sub)'));b.appendChild(k);});list.appendChild(b);});}
 var recent=[];reps.forEach(function(r){(r.recentImports||[]).forEach(function(i){recent.push(i);});});
 if(recent.length){section(list,'Dernières cartes');recent.sort(function(a,b){return a.finishedAt<b.finishedAt?1:a.finishedAt>b.finishedAt?-1:0;});var b=el('div','box');recent.slice(0,5).forEach(function(i){var k=el('div','row blk'),l=el('span','name'),d=el('span','dot');d.style.background=col(i.light);d.style.marginRight='6px';l.appendChild(d);l.appendChild(document.createTextNode(i.card));k.appendChild(l);k.appendChild(el('span','note',hm(i.finishedAt)+' · '+(i.copies===2?'2 copies':'1 copie')));b.appendChild(k);});list.appendChild(b);}
}
function stale(t){var s=document.getElementById('sub');s.className='stale';s.textContent=t;}
function poll(){
 fetch('status.json'+location.search,{cache:'no-store'}).then(function(r){
  if(r.status===403){stale('Code périmé : scanne à nouveau le QR code dans Vantel.');return null;}
  return r.json().then(function(j){draw(j);lastOk=new Date();var s=document.getElementById('sub');s.className='';s.textContent='À jour · '+hm(lastOk);});
 }).catch(function(){stale(lastOk?'Pas de nouvelles depuis '+hm(lastOk)+' @ASLEEP@':'Vantel injoignable, nouvel essai…');});
}
poll();setInterval(poll,5000);
</script></body></html>
)HTML";

}  // namespace

namespace StatusPage {

// Builds the status line and headers, ended by the blank line that separates them from the body.
// The length is counted in bytes of the encoded body, not in characters: "Requête invalide" has 16
// characters but 17 bytes, and a shorter count would cut the text. "no-store" keeps status answers
// out of caches, "no-referrer" keeps the address with its key from being passed on to other sites,
// and "Connection: close" announces one answer per connection.
QString Response::head() const {
  return QStringLiteral("HTTP/1.1 ") + QString::number(status) + u' ' + QLatin1String(reason(status)) +
         QStringLiteral("\r\nContent-Type: ") + contentType + QStringLiteral("\r\nContent-Length: ") +
         QString::number(body.size()) +
         QStringLiteral(
             "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
             "Referrer-Policy: no-referrer\r\nX-Frame-Options: DENY\r\nConnection: close\r\n\r\n");
}

// The body is already encoded and is appended untouched, so its size still matches the announced
// length.
QByteArray Response::bytes() const { return head().toUtf8() + body; }

Response text(int status, const QString& message) {
  // Encoded as UTF-8, as the content type says; the messages hold accented letters.
  return {status, QStringLiteral("text/plain; charset=utf-8"), message.toUtf8()};
}

Response route(const QString& request, const QString& key, const std::function<QByteArray()>& json) {
  // Empty parts are dropped, so blank lines ahead of the request line do no harm, and an empty
  // request gives an empty list, handled next.
  const QStringList lines = request.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  const QString requestLine = lines.isEmpty() ? QString() : lines.first();
  const QStringList tokens = requestLine.split(u' ', Qt::SkipEmptyParts);
  // Exactly three parts, as in "GET /status.json?k=… HTTP/1.1". A bare "GET /" has two and is
  // answered with 400.
  if (tokens.size() != 3 || !tokens[2].startsWith(QLatin1String("HTTP/"))) return invalid();
  // Answered before the key is looked at: another method gets 405 with or without a key.
  if (tokens[0] != QLatin1String("GET")) return text(405, QStringLiteral("Lecture seule"));
  // Strict mode refuses a malformed address instead of repairing it, so the key and path below
  // come from the text as it was sent.
  const QUrl url(tokens[1], QUrl::StrictMode);
  if (!url.isValid()) return invalid();
  const QUrlQuery query(url);
  const QString given = query.queryItemValue(QStringLiteral("k"), QUrl::FullyDecoded);
  // An empty key admits nobody. Without that test, a request with no "k" would give an empty text,
  // equal to the empty key.
  if (key.isEmpty() || !sameKey(given, key))
    return text(403, QStringLiteral("Code de suivi manquant ou périmé. Scanne à nouveau le QR code dans Vantel."));
  const QString path = url.path(QUrl::FullyDecoded);
  if (path == QLatin1String("/") || path == QLatin1String("/index.html"))
    return {200, QStringLiteral("text/html; charset=utf-8"), html().toUtf8()};
  // Without a report source the answer is an empty array, which the page draws as no cards and no
  // transfers.
  if (path == QLatin1String("/status.json")) return {200, QStringLiteral("application/json"), json ? json() : "[]"};
  // The manifest receives the key because its start address has to carry it.
  if (path == QLatin1String("/manifest.json")) return {200, QStringLiteral("application/manifest+json"), manifest(key)};
  return text(404, QStringLiteral("Introuvable"));
}

// Tells whether a request would pass the form, method and key tests of `route`, without building
// an answer. The path is not looked at: the right key on an unknown path gives true here and 404
// there. A change to those tests has to be made in both places.
bool carriesKey(const QString& request, const QString& key) {
  // The request line as `route` reads it.
  const QStringList lines = request.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  const QStringList tokens = (lines.isEmpty() ? QString() : lines.first()).split(u' ', Qt::SkipEmptyParts);
  if (tokens.size() != 3 || tokens[0] != QLatin1String("GET") || !tokens[2].startsWith(QLatin1String("HTTP/")))
    return false;
  const QUrl url(tokens[1], QUrl::StrictMode);
  // As in `route`, an empty key matches nothing.
  if (!url.isValid() || key.isEmpty()) return false;
  return sameKey(QUrlQuery(url).queryItemValue(QStringLiteral("k"), QUrl::FullyDecoded), key);
}

// Compares two keys in a time that does not depend on where they differ. A loop that stopped at
// the first wrong byte would answer sooner for a worse guess, and the key could be found piece by
// piece from the delays.
bool sameKey(const QString& a, const QString& b) {
  const QByteArray x = a.toUtf8(), y = b.toUtf8();
  // Different lengths end at once, which tells no more than the length. It also keeps y[i] within
  // bounds in the loop.
  if (x.size() != y.size()) return false;
  unsigned char diff = 0;
  // XOR gives 0 for equal bytes, and OR keeps any bit once set: "a" (0x61) against "c" (0x63)
  // leaves 0x02 in `diff`, whatever follows.
  for (qsizetype i = 0; i < x.size(); ++i) diff |= static_cast<unsigned char>(x[i] ^ y[i]);
  return diff == 0;
}

// Makes a fresh key of keyLength characters taken from keyAlphabet.
QString newKey() {
  // sizeof also counts the closing zero of the text, which is no character to draw.
  constexpr int alphabetSize = int(sizeof(keyAlphabet)) - 1;
  // Six bits reach 64 values, so the alphabet may not grow past 64 without a wider mask;
  // characters beyond that would never be drawn.
  static_assert(alphabetSize == 57);
  QString key;
  key.reserve(keyLength);
  // The operating system's generator, not one seeded by the program, whose later values could be
  // worked out from earlier ones.
  QRandomGenerator* random = QRandomGenerator::system();
  while (key.size() < keyLength) {
    // Six bits at a time, values beyond the alphabet thrown away: each character equally likely.
    const quint32 v = random->generate() & 63u;
    // Values 57 to 63 are dropped, about one draw in nine, and the loop draws again. A remainder
    // by 57 would fold them onto the first seven characters and make those twice as likely.
    if (v < quint32(alphabetSize)) key.append(QLatin1Char(keyAlphabet[v]));
  }
  return key;
}

// Writes the reports as the array the page draws, in the order given. The order shows: the script
// takes its title from the first report that has a shoot, else from the project of the very first
// report.
QByteArray encode(const QList<StatusReport>& reports) {
  QJsonArray array;
  // Texts are made displayable here, after toJson, so a text field added to a report is covered
  // without further work.
  for (const StatusReport& r : reports) array.append(shownOnPage(r.toJson()));
  const QByteArray bytes = QJsonDocument(array).toJson(QJsonDocument::Compact);
  // An empty list already gives "[]"; the fallback keeps the body readable as JSON should the
  // writer return nothing.
  return bytes.isEmpty() ? QByteArrayLiteral("[]") : bytes;
}

// Describes the page as an application for the phone's home screen. The start address holds the
// key, so that opening it from there passes `route`. The text is joined by hand because
// QJsonObject would sort the keys by name. The key goes in unescaped, so it must hold no character
// with a meaning in JSON or in a query.
QByteArray manifest(const QString& key) {
  // Keys in this order, as phones are given them.
  return QByteArrayLiteral("{\"name\":\"Vantel\",\"short_name\":\"Vantel\",\"start_url\":\"/?k=") + key.toUtf8() +
         QByteArrayLiteral(
             "\",\"display\":\"standalone\",\"background_color\":\"#f5f5f7\",\"theme_color\":\"#f5f5f7\"}");
}

// Built at the first call and shared by the later ones. This works for any key, because the script
// reads the key from the address of the page and not from its text.
const QString& html() {
  // The one sentence of the page that names the computer, in this platform's words.
  static const QString page =
      QString::fromUtf8(pageDocument)
          .replace(QStringLiteral("@ASLEEP@"), PlatformWords::apply(QStringLiteral("(Wi-Fi ? Mac en veille ?)")));
  return page;
}

// Reads this computer's public address from a JSON status text: the "DNSName" inside "Self". Text
// that does not parse, a missing field, one of another type or an unfit name gives nothing rather
// than an error.
std::optional<QString> funnelURL(const QByteArray& fromStatusJSON) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(fromStatusJSON, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonValue self = doc.object().value(QStringLiteral("Self"));
  if (!self.isObject()) return std::nullopt;
  const QJsonValue dns = self.toObject().value(QStringLiteral("DNSName"));
  if (!dns.isString()) return std::nullopt;
  QString name = dns.toString();
  // A complete DNS name ends with a dot, which the pattern below does not accept.
  if (name.endsWith(u'.')) name.chop(1);
  // The name becomes the address the phones open with the key: a plain host name of the tailnet only, nothing that
  // would make another host, a path or a query of it.
  static const QRegularExpression hostName(QStringLiteral("^([A-Za-z0-9-]{1,63}\\.)+") +
                                           QRegularExpression::escape(QString::fromLatin1(tailnetSuffix).mid(1)) +
                                           QStringLiteral("\\z"));
  // At least one label has to come before the suffix. The group of labels already ends with a dot,
  // so the suffix is put in without its first character. "\z" stands for the very end, where "$"
  // would also let a line break through after the name.
  if (!hostName.match(name).hasMatch()) return std::nullopt;
  return QStringLiteral("https://") + name;
}

// Finds the first quick tunnel address in a longer text. The pattern has no anchors, so words
// before and after it are ignored. It takes one lower-case label before the domain, and the domain
// is escaped so that its dots match dots alone.
std::optional<QString> tunnelURL(const QString& in) {
  static const QRegularExpression pattern(QStringLiteral("https://[a-z0-9-]+\\.") +
                                          QRegularExpression::escape(QLatin1String(quickTunnelDomain)));
  const QRegularExpressionMatch match = pattern.match(in);
  if (!match.hasMatch()) return std::nullopt;
  // The matched address alone, without any path that followed it in the text.
  return match.captured(0);
}

}  // namespace StatusPage

// Lets an address through while it has fewer than perMinute admitted connections in the last 60
// seconds. The window slides with each call: a connection admitted at 12:00:00 still counts at
// 12:00:59 and no longer at 12:01:00. Returns false when the connection is to be refused.
bool ConnectionGate::allow(const QString& address, const QDateTime& now) {
  QList<QDateTime> kept;
  // Copies only the times still within the window; an address not seen before gives an empty list.
  for (const QDateTime& t : hits.value(address))
    if (double(t.msecsTo(now)) / 1000.0 < 60.0) kept.append(t);
  if (kept.size() < perMinute) {
    // Admitted connections are recorded, refused ones are not, so an address that keeps trying
    // gets in again as soon as its older times run out.
    kept.append(now);
    hits.insert(address, kept);
    // Above 256 addresses, those with nothing in the last minute are forgotten, so the table does
    // not keep every address ever seen. It is no fixed limit: addresses still active stay, among
    // them the one just admitted.
    if (hits.size() > 256) {
      for (auto it = hits.begin(); it != hits.end();) {
        const bool recent = std::any_of(it->begin(), it->end(),
                                        [&](const QDateTime& t) { return double(t.msecsTo(now)) / 1000.0 < 60.0; });
        // erase returns the next entry, so the loop steps forward by itself only when it keeps
        // one.
        it = recent ? std::next(it) : hits.erase(it);
      }
    }
    return true;
  }
  // Stores the shortened list on a refusal too, so expired times do not pile up.
  hits.insert(address, kept);
  return false;
}
