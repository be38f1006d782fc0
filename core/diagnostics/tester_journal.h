#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The tester's journal "journal-testeur.tsv": one tab-separated line per event, never a file, folder, project or
// disk name. Made with owner-only permission from its first byte. Nothing here reports a failure.
class TesterJournal {
 public:
  struct Event {
    enum class Kind { screen, importFinished, feedback, launched, errorNoted };
    Kind kind = Kind::launched;
    QString text;  // screen name or opinion
    qint64 files = 0;
    qint64 bytes = 0;
    qint64 seconds = 0;
    bool ok = false;

    static Event screen(const QString& name) { return {Kind::screen, name}; }
    static Event feedback(const QString& opinion) { return {Kind::feedback, opinion}; }
    static Event launched() { return {Kind::launched, {}}; }
    static Event errorNoted() { return {Kind::errorNoted, {}}; }
    static Event importFinished(qint64 files, qint64 bytes, qint64 seconds, bool ok) {
      return {Kind::importFinished, {}, files, bytes, seconds, ok};
    }
    friend bool operator==(const Event&, const Event&) = default;
  };

  static inline const QString fileName = QStringLiteral("journal-testeur.tsv");

  explicit TesterJournal(QString file) : file_(std::move(file)) {}
  // The journal in the application folder.
  static TesterJournal standard();
  const QString& file() const { return file_; }

  // Appends the event's line; over 1,000,000 bytes the file is first cut to its last 500,000 bytes.
  void record(const Event& event, const QDateTime& at) const;
  void clear() const;
  // `names` are the disk and project names this computer knows: none of them leaves in an error line.
  QString exportText(const QString& app, const QString& system, const std::optional<QDateTime>& consent,
                     const QStringList& settings, const QStringList& errors, const QDateTime& now,
                     const QStringList& names = {}) const;

  // An error line without the given names, project folder names ("P-…"), quoted parts, identifiers, paths and
  // file names.
  static QString sanitize(const QString& text, const QStringList& names = {});
  // Every whole-word occurrence of a name of 3 characters or more, whatever its case, replaced by `mark`.
  static QString withoutNames(const QString& text, const QStringList& names, const QString& mark);
  static QString line(const Event& event, const QDateTime& at);
  // "2025-03-01T09:15:02Z".
  static QString stamp(const QDateTime& at);
  // "key=oui|non|<number>" for every boolean and number member, sorted.
  static QStringList settingsLines(const QJsonObject& settings);
  // The last 300 non-empty lines of the error log; none when it cannot be read.
  static QStringList errorTail(const QString& logFile);

 private:
  QString file_;
};
