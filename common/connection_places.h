#pragma once

// Who holds the places of a listener that serves one request per connection, and who may take one when they are
// all held. Header only; its users link Qt's network module.
//
// A connection that has not given its request yet is "unfinished". Unfinished connections are counted by address
// (an IPv4 address, or an IPv6 /64: what one computer holds), by subnet (IPv4 /24, IPv6 /56) and by network
// (IPv4 /16, IPv6 /48), each level with its cap, so that what one party holds never fills the listener (an
// address is held to its own once half the places are taken: until then an office behind one address is not). A
// connection younger than the grace is never given up for a newcomer, however many arrive: a member far away has
// that long to finish its handshake and head. Once its request is in, a connection is never given up for one that
// has not sent its own.
//
// An address whose request came in lately holds one place more than its share. An office's member makes its
// requests one after another from the address where the office's idle connections sit; replacing one of them
// brings it straight back to replace the next, so they are all young again at once, and at the bare share each of
// the member's next requests would wait out their grace. One place more is all a client asking one request at a
// time needs, and all that whoever holds the address gets.
//
// An address whose unfinished connections had to be given up (evicted, timed out, refused while it held others, or
// back at once after each refusal) is remembered for a while: it may then take free places and replace its own idle
// connections, never another's, and its own have no grace against a newcomer with a clean record. Such a newcomer
// replaces a remembered address's idle connection first, else one past its grace from the party holding the most.

#include <QHash>
#include <QHostAddress>
#include <QString>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

class ConnectionPlaces {
 public:
  struct Rules {
    int places = 64;
    // Unfinished connections per address, subnet and network; 0: that level is not counted.
    std::array<int, 3> caps{8, 16, 32};
    // How long a newcomer's connection is kept whatever comes after it.
    int graceMs = 1500;
    // How long an address whose request came in keeps its one place more: longer than a team's sync cycle.
    int spokeMs = 300000;
  };
  using Id = quintptr;
  struct Entry {
    bool admitted = false;
    std::optional<Id> evicted;  // the connection to close at once, its place given to the newcomer
    bool full = false;          // the first newcomer to meet a full listener since it was last half empty
  };

  explicit ConnectionPlaces(Rules rules) : rules_(rules) {}

  // The prefixes of `peer` (IPv4-mapped addresses as IPv4): address, subnet, network.
  static std::array<QString, 3> keys(const QHostAddress& peer) {
    bool v4 = false;
    const quint32 ip = peer.toIPv4Address(&v4);
    if (v4) {
      const auto part = [ip](int bits) {
        return QStringLiteral("4:%1/%2").arg(bits == 32 ? ip : (ip & ~((quint32(1) << (32 - bits)) - 1))).arg(bits);
      };
      return {part(32), part(24), part(16)};
    }
    const Q_IPV6ADDR a = peer.toIPv6Address();
    const auto part = [&a](int bytes) {
      QString out = QStringLiteral("6:");
      for (int i = 0; i < bytes; ++i) out += QString::number(a[i], 16).rightJustified(2, u'0');
      return out;
    };
    return {part(8), part(7), part(6)};
  }

  // A newcomer from `peer`. `shared`: the address stands for many clients at once (a local tunnel): no cap of its
  // own, and its idle connections have no grace against each other, the far client's time being spent upstream.
  Entry enter(Id id, const QHostAddress& peer, qint64 nowMs, bool shared = false) {
    Holder h;
    h.keys =
        shared ? std::array<QString, 3>{QStringLiteral("*"), QStringLiteral("*"), QStringLiteral("*")} : keys(peer);
    h.since = nowMs;
    h.order = ++order_;
    h.shared = shared;
    const bool marked = !shared && record(h.keys[0], nowMs) >= markedAt;
    Entry out;
    for (int level = 0; level < 3; ++level) {
      const int cap = rules_.caps[size_t(level)];
      if (cap <= 0 || (shared && level == 0)) continue;
      // An address's share is what the places allow: while half of them are free, an office behind one address
      // is not held to it.
      if (level == 0 && holders_.size() < rules_.places / 2) continue;
      const int share = level == 0 && spokeLately(h.keys[0], nowMs) ? cap + 1 : cap;
      if (unfinished_[size_t(level)].value(h.keys[size_t(level)]) < share) continue;
      // At a cap: the place comes from within that prefix or not at all.
      if (marked && level > 0) return refuse(h, nowMs);
      const std::optional<Id> victim = choose(h, nowMs, level, marked);
      if (!victim) return refuse(h, nowMs);
      return admit(id, h, nowMs, *victim);
    }
    if (holders_.size() >= rules_.places) {
      out.full = !saidFull_;
      saidFull_ = true;
      std::optional<Id> victim = choose(h, nowMs, -1, marked);
      if (!victim) {
        Entry refused = refuse(h, nowMs);
        refused.full = out.full;
        return refused;
      }
      Entry in = admit(id, h, nowMs, *victim);
      in.full = out.full;
      return in;
    }
    holders_.insert(id, h);
    count(h, +1);
    out.admitted = true;
    return out;
  }

  // The connection's whole request came: from now on it is never given up for a newcomer.
  void started(Id id, qint64 nowMs) {
    const auto it = holders_.find(id);
    if (it != holders_.end() && it->state == State::unfinished && !it->shared)
      recordFor(it->keys[0], nowMs).spokeAt = nowMs;
    setState(id, State::working);
  }
  // Its answer is all sent: its place goes first to whoever needs one.
  void answered(Id id) { setState(id, State::done); }

  // The connection is gone. Still unfinished, it was given up: by its deadline or by its peer.
  void leave(Id id, qint64 nowMs) {
    const auto it = holders_.find(id);
    if (it == holders_.end()) return;
    if (it->state == State::unfinished && !it->shared) bump(it->keys[0], nowMs, 1.0);
    count(*it, -1);
    holders_.erase(it);
    if (holders_.size() <= rules_.places / 2) saidFull_ = false;
  }

  int size() const { return int(holders_.size()); }
  int unfinished(const QHostAddress& peer, int level) const {
    return unfinished_[size_t(level)].value(keys(peer)[size_t(level)]);
  }
  bool marked(const QHostAddress& peer, qint64 nowMs) { return record(keys(peer)[0], nowMs) >= markedAt; }

 private:
  enum class State { unfinished, working, done };
  struct Holder {
    std::array<QString, 3> keys;
    qint64 since = 0;
    quint64 order = 0;
    State state = State::unfinished;
    bool shared = false;
  };
  struct Record {
    double score = 0;
    qint64 at = 0;
    qint64 refusedAt = -quickReturnMs;
    std::optional<qint64> spokeAt;
  };
  static constexpr double halfLifeMs = 30000, markedAt = 0.5;
  // Back sooner than this after a refusal: a program that reconnects at once, not a person or a page polling.
  static constexpr qint64 quickReturnMs = 50;
  static constexpr qsizetype maxRecords = 4096;

  void count(const Holder& h, int by) {
    if (h.state != State::unfinished) return;
    for (size_t level = 0; level < 3; ++level) {
      auto& counts = unfinished_[level];
      if ((counts[h.keys[level]] += by) <= 0) counts.remove(h.keys[level]);
    }
  }
  void setState(Id id, State state) {
    const auto it = holders_.find(id);
    if (it == holders_.end() || it->state == state) return;
    count(*it, -1);
    it->state = state;
  }

  double record(const QString& key, qint64 nowMs) {
    const auto it = records_.find(key);
    if (it == records_.end()) return 0;
    it->score *= std::exp2(-double(nowMs - it->at) / halfLifeMs);
    it->at = nowMs;
    return it->score;
  }
  void bump(const QString& key, qint64 nowMs, double by) {
    if (key == u"*") return;
    const double now = record(key, nowMs);
    Record& r = recordFor(key, nowMs);
    r.score = now + by;
    r.at = nowMs;
  }
  Record& recordFor(const QString& key, qint64 nowMs) {
    if (records_.size() >= maxRecords && !records_.contains(key)) {
      // The faded ones go first, those that only say an address spoke among them; a table still full loses its
      // oldest entries.
      for (auto it = records_.begin(); it != records_.end();)
        it = it->score * std::exp2(-double(nowMs - it->at) / halfLifeMs) < 0.1 ? records_.erase(it) : std::next(it);
      while (records_.size() >= maxRecords) records_.erase(records_.begin());
    }
    return records_[key];
  }
  bool spokeLately(const QString& key, qint64 nowMs) const {
    const auto it = records_.constFind(key);
    return it != records_.cend() && it->spokeAt && nowMs - *it->spokeAt < rules_.spokeMs;
  }

  Entry refuse(const Holder& h, qint64 nowMs) {
    // Refused while it holds connections that have not spoken: an address that opens more than it uses. Refused
    // while holding none, it counts only if it came straight back from its last refusal or is remembered already:
    // a client asking at its own pace did nothing wrong (every place was young), and marking it would keep it,
    // refused a few times running under a flood, from ever taking a place again.
    if (h.shared) return {};
    const QString& key = h.keys[0];
    if (unfinished_[0].value(key) > 0) {
      bump(key, nowMs, 1.0);
    } else {
      const auto it = records_.constFind(key);
      const bool straightBack = it != records_.cend() && nowMs - it->refusedAt < quickReturnMs;
      bump(key, nowMs, straightBack || record(key, nowMs) >= markedAt ? 0.2 : 0.0);
    }
    records_[key].refusedAt = nowMs;
    return {};
  }

  Entry admit(Id id, const Holder& h, qint64 nowMs, Id victim) {
    const auto it = holders_.find(victim);
    if (it->state == State::unfinished && !it->shared) bump(it->keys[0], nowMs, 1.0);
    count(*it, -1);
    holders_.erase(it);
    holders_.insert(id, h);
    count(h, +1);
    Entry out;
    out.admitted = true;
    out.evicted = victim;
    return out;
  }

  int held(const Holder& h, int level) const { return unfinished_[size_t(level)].value(h.keys[size_t(level)]); }

  // The connection whose place the newcomer takes: within the prefix of `level` when it is at its cap, else any.
  std::optional<Id> choose(const Holder& newcomer, qint64 nowMs, int level, bool marked) {
    std::optional<Id> best, own;
    const Holder* b = nullptr;
    bool bMarked = false;
    const Holder* o = nullptr;
    for (auto it = holders_.cbegin(); it != holders_.cend(); ++it) {
      const Holder& h = *it;
      if (h.state == State::working) continue;
      if (level >= 0 && h.keys[size_t(level)] != newcomer.keys[size_t(level)]) continue;
      if (h.state == State::done) {
        // An answered connection waiting for its peer to close: its place is free to take.
        if (!b || b->state != State::done || h.order < b->order) {
          best = it.key();
          b = &h;
        }
        continue;
      }
      if (b && b->state == State::done) continue;
      const bool sameAddress = h.keys[0] == newcomer.keys[0];
      const bool hMarked = !h.shared && record(h.keys[0], nowMs) >= markedAt;
      // A remembered address's connection has no grace against a clean newcomer: else a flood whose connections
      // all come back at once, at their deadline, would hold every place for a grace again and again.
      const qint64 grace = (h.shared && newcomer.shared) || (hMarked && !marked) ? 0 : rules_.graceMs;
      if (nowMs - h.since < grace) continue;
      if (sameAddress && (!o || h.order < o->order)) {
        own = it.key();
        o = &h;
      }
      if (marked && !sameAddress) continue;
      if (!b || before(h, hMarked, *b, bMarked)) {
        best = it.key();
        b = &h;
        bMarked = hMarked;
      }
    }
    if (b && (b->state == State::done || b->keys[0] == newcomer.keys[0] || bMarked || fatter(*b, newcomer)))
      return best;
    return own;
  }

  // Which of two idle connections goes first: a remembered address's, then the party holding the most, network
  // first, then the oldest.
  bool before(const Holder& x, bool xMarked, const Holder& y, bool yMarked) const {
    if (xMarked != yMarked) return xMarked;
    for (int level = 2; level >= 0; --level) {
      const int cx = held(x, level), cy = held(y, level);
      if (cx != cy) return cx > cy;
    }
    return x.order < y.order;
  }

  // Whether the victim's party holds more than the newcomer's, at the widest level where the two differ.
  bool fatter(const Holder& victim, const Holder& newcomer) const {
    for (int level = 2; level >= 0; --level) {
      if (victim.keys[size_t(level)] == newcomer.keys[size_t(level)]) continue;
      return held(victim, level) > held(newcomer, level);
    }
    return false;
  }

  Rules rules_;
  QHash<Id, Holder> holders_;
  std::array<QHash<QString, int>, 3> unfinished_;
  QHash<QString, Record> records_;
  quint64 order_ = 0;
  bool saidFull_ = false;
};
