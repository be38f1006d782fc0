/*
 * Holds the cards that wait for an import and those being imported, hands out turns up to the
 * number of slots, and mirrors the entries to a JSON file. A card is added first, then asks for
 * its turn with a callback; the pump brings the two together and marks the card as running until
 * it is finished. Callbacks are posted rather than called on the spot, so none runs in the middle
 * of a change to the lists. Saved entries cover running cards as well as waiting ones, so an
 * import cut short is still in the file at the next start.
 */
#include "core/copy/card_queue.h"
#include "platform/async.h"

#include "platform/file_io.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A JSON string as the platform's writer makes it: "/" escaped, other characters as UTF-8. A file name's byte that
// is not UTF-8 is held as a lone surrogate (FsName) and written as its "\udcXX" escape, which the platform's reader
// turns back into that surrogate: paths and selections come back with their bytes.
void appendString(QByteArray& out, const QString& text) {
  out += '"';
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.isSurrogate()) {
      if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        out += QStringView(text).mid(i, 2).toUtf8();
        ++i;
      } else {
        out += "\\u" + QByteArray::number(c.unicode(), 16);
      }
      continue;
    }
    if (c.unicode() >= 0x80) {
      out += QString(c).toUtf8();
      continue;
    }
    const char a = char(c.unicode());
    switch (a) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '/': out += "\\/"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (static_cast<unsigned char>(a) < 0x20)
          out += QByteArray("\\u00") + QByteArray::number(int(a), 16).rightJustified(2, '0');
        else
          out += a;
    }
  }
  out += '"';
}

void appendKey(QByteArray& out, const char* key) {
  // The comma depends on the last byte written: right after the opening brace there is none. No
  // value ends in a brace, since strings end in a quote and arrays in a bracket. The key itself is
  // not escaped, so it must be plain text.
  if (!out.endsWith('{')) out += ',';
  out += '"';
  out += key;
  out += "\":";
}

std::optional<QString> requiredString(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (!v.isString()) return std::nullopt;
  return v.toString();
}

// An optional field may be missing or null, with the same meaning; a value of the wrong type
// rejects the entry instead.
bool absent(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }

// One field missing or of the wrong type rejects the whole entry, so no card comes back with part
// of its settings.
std::optional<CardQueue::Entry> decodeEntry(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject o = value.toObject();
  CardQueue::Entry e;
  const auto id = requiredString(o, "id");
  if (!id) return std::nullopt;
  e.id = QUuid::fromString(*id);
  // Text that is not a UUID gives a null one. The id ties an entry to its place in the queue, so
  // an entry is of no use without it.
  if (e.id.isNull()) return std::nullopt;
  const std::pair<const char*, QString*> texts[] = {{"cardPath", &e.cardPath}, {"project", &e.project},
                                                    {"camera", &e.camera},     {"operatorName", &e.operatorName},
                                                    {"cardName", &e.cardName}, {"rushFolder", &e.rushFolder},
                                                    {"note", &e.note}};
  for (const auto& [key, field] : texts) {
    const auto text = requiredString(o, key);
    if (!text) return std::nullopt;
    *field = *text;
  }
  const QJsonValue twoDisks = o.value(QLatin1String("twoDisks"));
  if (!twoDisks.isBool()) return std::nullopt;
  e.twoDisks = twoDisks.toBool();
  if (const QJsonValue v = o.value(QLatin1String("selection")); !absent(v)) {
    if (!v.isArray()) return std::nullopt;
    QStringList list;
    for (const QJsonValue item : v.toArray()) {
      if (!item.isString()) return std::nullopt;
      list.append(item.toString());
    }
    // An empty list is kept apart from no selection: encode writes the first as [] and leaves the
    // key out for the second.
    e.selection = list;
  }
  if (const QJsonValue v = o.value(QLatin1String("clockOffset")); !absent(v)) {
    if (!v.isDouble()) return std::nullopt;
    e.clockOffset = v.toDouble();
  }
  if (const QJsonValue v = o.value(QLatin1String("rawOnly")); !absent(v)) {
    if (!v.isBool()) return std::nullopt;
    e.rawOnly = v.toBool();
  }
  if (const QJsonValue v = o.value(QLatin1String("targets")); !absent(v)) {
    if (!v.isArray()) return std::nullopt;
    QMap<QString, QString> targets;
    for (const QJsonValue item : v.toArray()) {
      const QJsonArray pair = item.toArray();
      // toArray gives an empty array for anything else, so the size test guards the two accesses
      // after it. If a key comes twice, the later pair wins.
      if (!item.isArray() || pair.size() != 2 || !pair[0].isString() || !pair[1].isString()) return std::nullopt;
      targets.insert(pair[0].toString(), pair[1].toString());
    }
    e.targets = targets;
  }
  if (const QJsonValue v = o.value(QLatin1String("cardUUID")); !absent(v)) {
    if (!v.isString()) return std::nullopt;
    e.cardUUID = v.toString();
  }
  return e;
}

}  // namespace

QByteArray CardQueue::encode(const QList<Entry>& entries) {
  QByteArray out = "[";
  for (const Entry& e : entries) {
    // Before the first entry the text is just the opening bracket, one byte long.
    if (out.size() > 1) out += ',';
    out += '{';
    appendKey(out, "id");
    appendString(out, e.id.toString(QUuid::WithoutBraces).toUpper());
    const std::pair<const char*, const QString*> texts[] = {{"cardPath", &e.cardPath},
                                                            {"project", &e.project},
                                                            {"camera", &e.camera},
                                                            {"operatorName", &e.operatorName},
                                                            {"cardName", &e.cardName}};
    for (const auto& [key, field] : texts) {
      appendKey(out, key);
      appendString(out, *field);
    }
    appendKey(out, "twoDisks");
    out += e.twoDisks ? "true" : "false";
    appendKey(out, "rushFolder");
    appendString(out, e.rushFolder);
    appendKey(out, "note");
    appendString(out, e.note);
    if (e.selection) {
      appendKey(out, "selection");
      out += '[';
      for (qsizetype i = 0; i < e.selection->size(); ++i) {
        if (i) out += ',';
        appendString(out, e.selection->at(i));
      }
      out += ']';
    }
    if (e.clockOffset) {
      appendKey(out, "clockOffset");
      // The shortest form that reads back as the same double, so an offset does not drift through
      // repeated saves.
      out += QByteArray::number(*e.clockOffset, 'g', QLocale::FloatingPointShortest);
    }
    if (e.rawOnly) {
      appendKey(out, "rawOnly");
      out += *e.rawOnly ? "true" : "false";
    }
    if (e.targets) {
      appendKey(out, "targets");
      out += '[';
      for (auto it = e.targets->cbegin(); it != e.targets->cend(); ++it) {
        if (it != e.targets->cbegin()) out += ',';
        out += '[';
        appendString(out, it.key());
        out += ',';
        appendString(out, it.value());
        out += ']';
      }
      out += ']';
    }
    if (e.cardUUID) {
      appendKey(out, "cardUUID");
      appendString(out, *e.cardUUID);
    }
    out += '}';
  }
  out += ']';
  return out;
}

std::optional<QList<CardQueue::Entry>> CardQueue::decode(const QByteArray& json) {
  Decoded decoded = decodeKeepingGoodEntries(json);
  if (decoded.bad > 0) return std::nullopt;
  return decoded.entries;
}

CardQueue::Decoded CardQueue::decodeKeepingGoodEntries(const QByteArray& json) {
  Decoded decoded;
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray()) {
    // A text that is no array counts as one bad entry, so testing `bad` is enough for callers to
    // notice it.
    decoded.bad = 1;
    return decoded;
  }
  for (const QJsonValue v : doc.array()) {
    if (const auto e = decodeEntry(v))
      decoded.entries.append(*e);
    else
      ++decoded.bad;
  }
  return decoded;
}

// Loading fills only `saved_`: no card waits until add is called with its id, and add then finds
// the entry there and does not store it twice.
CardQueue::CardQueue(int slotCount, std::optional<QString> file, std::chrono::milliseconds turnGrace,
                     const std::function<void(const QString&)>& log)
    : slots_(slotCount), file_(std::move(file)), turnGrace_(turnGrace), writes_(std::make_unique<Async::Serial>()) {
  graceTimer_.setSingleShot(true);
  graceTimer_.callOnTimeout([this] { pump(); });
  if (!file_ || !QFileInfo::exists(*file_)) return;
  QFile f(*file_);
  const bool read = f.open(QIODevice::ReadOnly);
  // A file that cannot be opened is decoded as empty bytes, which count as bad, though the test on
  // `read` below already sends it aside.
  const Decoded decoded = decodeKeepingGoodEntries(read ? f.readAll() : QByteArray());
  f.close();
  saved_ = decoded.entries;
  if (read && decoded.bad == 0) return;
  // The next save would replace what could not be read: it goes aside first, once, and the good entries are kept.
  const auto aside = FileIO::setAside(*file_);
  if (log)
    log(QStringLiteral("File des cartes illisible : %1 entrée(s) gardée(s), le reste écarté ; ").arg(saved_.size()) +
        (aside ? QStringLiteral("fichier mis de côté sous ") + *aside
               : QStringLiteral("le fichier n'a pas pu être mis de côté")));
  // Saved at once only if the old file has moved; otherwise this write would replace it.
  if (aside) save();
}

CardQueue::~CardQueue() {
  // Whoever still awaits a turn gets false, and the writes already queued are then waited for, so
  // the last change reaches the file before the queue is gone.
  for (auto& resume : waiters_) resumeLater(resume, false);
  writes_->waitForDone();
}

void CardQueue::waitForSaved() const { writes_->waitForDone(); }

void CardQueue::resumeLater(std::function<void(bool)> resume, bool value) {
  // Queued on the application, not on the queue: a pending turn is answered even if the queue goes away.
  Async::post(nullptr, [resume = std::move(resume), value] { resume(value); });
}

void CardQueue::setSlotCount(int count) {
  slots_ = count;
  pump();
}

// Starts waiting cards, in order, while a slot is free. It runs after every change that could free
// a slot or let a card start, and from the grace timer. For example, with two free slots, if A's
// grace is over without a request and B has asked, `i` moves past A and B starts; A stays first in
// the list and starts at a later pass once it asks, if a slot is free.
void CardQueue::pump() {
  graceTimer_.stop();
  // At least one card may run whatever the setting, or a count of 0 would block the queue for
  // good.
  const int limit = std::max(slots_, 1);
  qsizetype i = 0;
  while (running_.size() < limit && i < waiting_.size()) {
    const QUuid id = waiting_[i];
    const auto it = waiters_.find(id);
    if (it == waiters_.end()) {
      // Nobody awaits this card's turn yet: it holds the cards behind it, for a while.
      const qint64 left = turnGrace_.count() - addedAt_.value(id).elapsed();
      // Returning, not moving on, is what keeps the order: cards further back stay put even if
      // they have asked. The timer calls back when the grace runs out, with the delay capped to
      // what an int holds.
      if (left > 0) {
        graceTimer_.start(int(std::min<qint64>(left, std::numeric_limits<int>::max())));
        return;
      }
      ++i;
      continue;
    }
    // The callback is moved out before the erase, which makes `it` invalid.
    std::function<void(bool)> resume = std::move(it.value());
    waiters_.erase(it);
    // `i` does not move here: the removal brings the next card to this index.
    waiting_.removeAt(i);
    addedAt_.remove(id);
    running_.insert(id);
    // Announced once the id has gone from waiting to running, so a listener never finds the card
    // in neither list.
    changed();
    resumeLater(std::move(resume), true);
  }
}

void CardQueue::save() const {
  if (!file_) return;
  // The file is flushed to the disk: off the main thread, each write whole and in the order of the changes.
  writes_->run([file = *file_, bytes = encode(saved_)] {
    QDir().mkpath(QFileInfo(file).absolutePath());
    FileIO::replaceWhole(file, bytes);
  });
}

void CardQueue::add(const QUuid& id, const std::optional<Entry>& entry) {
  // An id already in the queue is ignored, which also keeps its place and its grace period as they
  // were.
  if (waiting_.contains(id) || running_.contains(id)) return;
  waiting_.append(id);
  QElapsedTimer clock;
  clock.start();
  addedAt_.insert(id, clock);
  const bool known = std::any_of(saved_.cbegin(), saved_.cend(), [&](const Entry& e) { return e.id == id; });
  if (entry && !known) {
    saved_.append(*entry);
    save();
  }
  changed();
  pump();
}

// Asks to be told when the card may start: true at its turn, false if it leaves the queue first or
// was never added. A card already running gets true again without taking a second slot.
void CardQueue::turn(const QUuid& id, std::function<void(bool)> resume) {
  if (running_.contains(id)) {
    resumeLater(std::move(resume), true);
    return;
  }
  if (!waiting_.contains(id)) {
    resumeLater(std::move(resume), false);
    return;
  }
  // One callback per card: a newer request ends the earlier one with false, so neither is left
  // unanswered.
  if (auto earlier = waiters_.take(id)) resumeLater(std::move(earlier), false);
  waiters_.emplace(id, std::move(resume));
  pump();
}

// Frees the card's slot and drops its entry from the file. It takes a waiting card too, unlike
// remove, which refuses a card that is running.
void CardQueue::finished(const QUuid& id) {
  running_.remove(id);
  waiting_.removeAll(id);
  addedAt_.remove(id);
  saved_.removeIf([&](const Entry& e) { return e.id == id; });
  // A card finished while its turn is pending: that turn ends with false, it never hangs.
  if (auto resume = waiters_.take(id)) resumeLater(std::move(resume), false);
  save();
  changed();
  pump();
}

bool CardQueue::remove(const QUuid& id) {
  if (!waiting_.contains(id)) return false;
  waiting_.removeAll(id);
  addedAt_.remove(id);
  saved_.removeIf([&](const Entry& e) { return e.id == id; });
  save();
  if (auto resume = waiters_.take(id)) resumeLater(std::move(resume), false);
  changed();
  pump();
  return true;
}

// Moves a waiting card by a number of places, towards the front when negative. In A B C D, moving
// D by -2 takes it from index 3 to 1 and gives A D B C.
void CardQueue::move(const QUuid& id, int by) {
  const qsizetype p = waiting_.indexOf(id);
  if (p < 0) return;
  const qsizetype n = waiting_.size();
  waiting_.removeAt(p);
  // `n` was taken before the removal, so n - 1 is the size of the shortened list and the last
  // valid place to insert. A move past either end stops there.
  waiting_.insert(std::clamp<qsizetype>(p + by, 0, n - 1), id);
  // The saved entries follow the new order so that it holds after a restart. Those not waiting,
  // such as running cards, go behind in their former order; leaving them out would lose them from
  // the file.
  QList<Entry> reordered;
  for (const QUuid& w : waiting_) {
    for (const Entry& e : saved_)
      if (e.id == w) reordered.append(e);
  }
  for (const Entry& e : saved_)
    if (!waiting_.contains(e.id)) reordered.append(e);
  saved_ = reordered;
  save();
  changed();
  pump();
}

namespace QueueEstimate {

// Adds up the bytes left and divides by a single overall rate: 6,000,000,000 bytes at 200,000,000
// per second give 30 seconds after `now`.
std::optional<QDateTime> finish(const QList<qint64>& remaining, std::optional<double> bytesPerSecond,
                                const QDateTime& now) {
  if (!bytesPerSecond || !(*bytesPerSecond > 0)) return std::nullopt;  // absent, NaN or not above 0
  if (remaining.isEmpty()) return std::nullopt;
  qint64 sum = 0;
  for (qint64 r : remaining) sum += r;
  // With nothing left to copy there is no finish time to announce, rather than one equal to `now`.
  if (sum < 1) return std::nullopt;
  return now.addMSecs(qint64(std::llround(double(sum) / *bytesPerSecond * 1000.0)));
}

}  // namespace QueueEstimate
