#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The plain values the monitoring board draws while an event runs: made anew by the screens that embed the board
// on every redraw, read on the main thread only. The board never changes them.

// One transfer of a card (or of the mirror copy) towards the work disk and, when there is one, the mirror disk.
struct SuiviFlow {
  QString id;
  QString card;    // the card's label or the copy's name
  QString camera;  // may be empty
  QString work;    // the work destination's name ("Travail" when the disk is not known)
  std::optional<QString> mirror;
  double toWork = 0;  // fraction copied, 0 to 1
  std::optional<double> toMirror;
  std::optional<double> speed;  // bytes per second
  std::optional<QDateTime> finish;
  QString icon;  // "sdcard.fill" for a card, "externaldrive.fill.badge.checkmark" for the mirror copy
  friend bool operator==(const SuiviFlow&, const SuiviFlow&) = default;
};

// One card of the event; the board places it by the list it is given, not by its state.
struct SuiviCard {
  enum class State { importing, waiting, formatable, check };
  QString id;
  QString title;
  QString subtitle;
  std::optional<double> progress;
  std::optional<QString> note;
  bool problem = false;  // its copy failed: a card to check is drawn red instead of orange
  State state = State::check;
  std::optional<QString> hint;
  friend bool operator==(const SuiviCard&, const SuiviCard&) = default;
};

// One disk of the disk list.
struct SuiviDisk {
  enum class Level { ok, busy, warning, problem, off };
  QString id;
  QString role;  // drawn lower-cased in a badge
  QString name;
  QString state;  // "Débranché" marks a disconnected disk
  std::optional<QString> detail;
  Level level = Level::ok;
  std::optional<double> progress;
  std::optional<qint64> free;
  std::optional<qint64> total;
  friend bool operator==(const SuiviDisk&, const SuiviDisk&) = default;
};

// An editing station's copy of the event project.
struct PosteState {
  struct MissingFolder {
    QString folder;
    QStringList files;  // project-relative, each beginning with its folder and "/"
    friend bool operator==(const MissingFolder&, const MissingFolder&) = default;
  };
  struct FolderCount {
    QString id;  // project-relative folder
    int central = 0;
    int mine = 0;
    friend bool operator==(const FolderCount&, const FolderCount&) = default;
  };
  QString disk;
  bool unplugged = false;  // the event's work disk is not mounted here: nothing said of it holds
  std::optional<qint64> free;
  std::optional<qint64> total;
  std::optional<QDateTime> lastSync;
  std::optional<QDateTime> comparedAt;
  QList<MissingFolder> missing;
  int missingCount = 0;
  qint64 missingBytes = 0;
  QStringList changed;
  QList<SuiviFlow> incoming;
  QList<FolderCount> folders;
  friend bool operator==(const PosteState&, const PosteState&) = default;
};

// The board's number and time formats, and the choices its views make from the records.
namespace Suivi {

// "HH:mm" in the local time zone, for every time of day on the board.
QString hourFmt(const QDateTime& time);
// The fraction as whole percent, truncated: 0.999 is "99 %". Not a number counts as 0.
QString percent(double fraction);
// Megabytes per second, truncated: 87,600,000 B/s is "87 Mo/s".
QString speed(double bytesPerSecond);
// The parts that are present, in their order, joined with " · ". An empty text that is present is kept.
QString tip(const QList<std::optional<QString>>& parts);

// The colours of the board, named by role; the screens map them to the theme.
enum class Tint { secondary, accent, green, orange, red };

// A flow's own fraction: the work copy's, or the smaller of both when it has a mirror.
double overall(const SuiviFlow& flow);
// "42 % · 87 Mo/s · A7S · → Travail + Sauvegarde".
QString flowTip(const SuiviFlow& flow);

// A card's pill: its tint, its symbol and its tip.
struct Pill {
  Tint tint;
  QString symbol;
  QString tip;
};
Pill formatablePill(const SuiviCard& card);
Pill toCheckPill(const SuiviCard& card);

// A disk's row: absent (unplugged, or off), its tint and opacity, the bar and the free-space text.
struct DiskRow {
  bool absent = false;
  Tint tint = Tint::green;
  double opacity = 1;
  double bar = 0;         // the bar's fraction
  double barOpacity = 1;  // 1 for a copy running to it, 0.55 for the used space
  QString freeText;       // "débranché", "1,2 To libres" or ""
  QString tip;
};
DiskRow diskRow(const SuiviDisk& disk);

// The width of a bar's filled part: the clamped fraction of the width, never less than its height (a round dot).
int barFill(double fraction, int width, int height);

}  // namespace Suivi
