#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace Async {
class Serial;
}

// Which card imports may copy now: as many at once as the slots allow (at least one), strictly in queue order. Every
// unfinished card's choices are kept in the queue file so that a queue cut short can be taken up at the next launch.
// Main thread only.
class CardQueue {
 public:
  struct Entry {
    QUuid id;
    QString cardPath;
    QString project;
    QString camera;
    QString operatorName;
    QString cardName;
    bool twoDisks = false;
    QString rushFolder;
    QString note;
    std::optional<QStringList> selection;  // sorted card-relative paths; absent: the whole card
    std::optional<double> clockOffset;     // seconds
    std::optional<bool> rawOnly;
    // Card-relative path -> target inside the project folder, as the first attempt planned them: a resumed import
    // files the card where the attempt it takes up did, whatever the card's dates read since. Absent in entries
    // written before targets were kept.
    std::optional<QMap<QString, QString>> targets;
    // The volume UUID of the card when it was queued: cards of one camera make share their name and so their mount
    // folder, and a resume after a restart takes up only this card. Absent for a folder, or in entries written
    // before it was kept; the place alone decides then.
    std::optional<QString> cardUUID;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  // The queue file: a compact JSON array of entries, keys in this order, optional keys left out when absent.
  static QByteArray encode(const QList<Entry>& entries);
  // Nothing when the text is not such an array or any entry is bad.
  static std::optional<QList<Entry>> decode(const QByteArray& json);
  // Every good entry of the text, and how many were left out (1 for a text that is not a JSON array at all).
  struct Decoded {
    QList<Entry> entries;
    int bad = 0;
  };
  static Decoded decodeKeepingGoodEntries(const QByteArray& json);

  // A card first in line whose turn() has not been called holds back the cards behind it for this long at most,
  // so that a restored card that is never resumed cannot stop the queue.
  static constexpr std::chrono::milliseconds defaultTurnGrace{30'000};

  // A queue file that is not wholly good keeps its good entries: it is set aside beside itself once, rewritten with
  // them, and `log` is told.
  CardQueue(int slotCount, std::optional<QString> file, std::chrono::milliseconds turnGrace = defaultTurnGrace,
            const std::function<void(const QString&)>& log = {});
  ~CardQueue();
  CardQueue(const CardQueue&) = delete;
  CardQueue& operator=(const CardQueue&) = delete;

  const QList<QUuid>& waiting() const { return waiting_; }
  const QSet<QUuid>& running() const { return running_; }
  const QList<Entry>& saved() const { return saved_; }
  // "slots" is a Qt keyword: the number of cards copied at once is slotCount. Writing it runs the admission pass.
  int slotCount() const { return slots_; }
  void setSlotCount(int count);
  void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

  void add(const QUuid& id, const std::optional<Entry>& entry);
  // `resume` is called later on the main thread, exactly once: true once the card holds a slot, false when it is
  // removed or finished while it waits, or is not in the queue.
  void turn(const QUuid& id, std::function<void(bool)> resume);
  void finished(const QUuid& id);
  bool remove(const QUuid& id);
  void move(const QUuid& id, int by);
  // Blocks until the queue file holds the last change (written in order off this thread): for tests and the end.
  void waitForSaved() const;

 private:
  void pump();
  void save() const;
  void changed() { onChange_(); }
  static void resumeLater(std::function<void(bool)> resume, bool value);

  QList<QUuid> waiting_;
  QSet<QUuid> running_;
  QList<Entry> saved_;
  int slots_;
  std::function<void()> onChange_ = [] {};
  QHash<QUuid, std::function<void(bool)>> waiters_;
  QHash<QUuid, QElapsedTimer> addedAt_;
  std::optional<QString> file_;
  std::chrono::milliseconds turnGrace_;
  QTimer graceTimer_;
  std::unique_ptr<Async::Serial> writes_;
};

// When the imports in hand should all be finished.
namespace QueueEstimate {
std::optional<QDateTime> finish(const QList<qint64>& remaining, std::optional<double> bytesPerSecond,
                                const QDateTime& now);
}
