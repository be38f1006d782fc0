#include "core/ingest/ingest_renamer.h"

#include "core/ingest/ingest_planner.h"
#include "core/ingest/media_kind.h"
#include "core/ingest/relative_path.h"
#include "core/ingest/target_names.h"
#include "platform/file_io.h"
#include "platform/fs_name.h"

#include <QTimeZone>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <sys/stat.h>

namespace IngestRenamer {

const QString defaultPattern = QStringLiteral("{date}_{camera}_{num}");

const QList<Token>& tokens() {
  static const QList<Token> list = {
      {QStringLiteral("Date"), QStringLiteral("{date}")},
      {QStringLiteral("Caméra"), QStringLiteral("{camera}")},
      {QStringLiteral("Projet"), QStringLiteral("{projet}")},
      {QStringLiteral("Sous-projet"), QStringLiteral("{sous-projet}")},
      {QStringLiteral("Numéro"), QStringLiteral("{num}")},
      {QStringLiteral("Nom d'origine"), QStringLiteral("{nom}")},
  };
  return list;
}

const QList<Preset>& presets() {
  static const QList<Preset> list = {
      {QStringLiteral("Date, caméra, numéro (2026-07-10_R5C_0001)"), QStringLiteral("{date}_{camera}_{num}")},
      {QStringLiteral("Projet, date, numéro (Festival_2026-07-10_0001)"), QStringLiteral("{projet}_{date}_{num}")},
      {QStringLiteral("Date, caméra, nom d'origine (2026-07-10_R5C_A001C002)"),
       QStringLiteral("{date}_{camera}_{nom}")},
      {QStringLiteral("Sous-projet, date, numéro (Aftermovie_2026-07-10_0001)"),
       QStringLiteral("{sous-projet}_{date}_{num}")},
  };
  return list;
}

ExistingSize sizesUnder(const QString& root) {
  // Most targets go to folders the work disk does not hold yet: one look at the folder answers for all its files.
  auto folders = std::make_shared<QHash<QString, bool>>();
  return [root, folders](const QString& target) -> std::optional<qint64> {
    const QString path = root + QLatin1Char('/') + target;
    const QString folder = RelativePath::directory(path);
    auto it = folders->constFind(folder);
    if (it == folders->cend()) it = folders->insert(folder, FileIO::isDirectory(folder));
    if (!*it) return std::nullopt;
    // By the name's bytes: a name kept from a card of another system (Latin-1, a stray byte) is a file there too.
    struct stat st;
    if (::stat(FileIO::nativePath(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return qint64(st.st_size);
  };
}

bool hasNumber(const QString& pattern) {
  return pattern.contains(QStringLiteral("{num}")) || pattern.contains(QStringLiteral("{n}")) ||
         pattern.contains(QStringLiteral("{numéro}"));
}

namespace {

// What a renamed name leaves free in a file name for what its sidecars add to it ("M01" and ".XML" of a Sony clip).
constexpr qsizetype sidecarRoom = 16;

bool renamable(const CardFile& f) {
  return f.kind == MediaKind::video || f.kind == MediaKind::photo || f.kind == MediaKind::audio;
}

QString subProjectWord(const std::optional<QString>& base) {
  QString word = base && !base->isEmpty() ? RelativePath::lastComponent(*base) : QStringLiteral("Général");
  word.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));
  return word.trimmed();
}

}  // namespace

namespace {

// The names of the capture days. The files of a card fall on a few days: once a day is named, the instants of that
// day are known to be in it when the zone has no change of offset within it.
class DayNames {
 public:
  QString of(const QDateTime& date) {
    if (!date.isValid()) return IngestPlanner::dayFormatter().string(date);
    const qint64 instant = date.toMSecsSinceEpoch();
    for (const Day& d : days_)
      if (instant >= d.from && instant < d.to) return d.name;
    QString name = IngestPlanner::dayFormatter().string(date);
    const QDate local = date.toTimeZone(zone_).date();
    const qint64 from = local.startOfDay(zone_).toMSecsSinceEpoch();
    const qint64 to = local.addDays(1).startOfDay(zone_).toMSecsSinceEpoch();
    const QTimeZone::OffsetData next =
        zone_.hasTransitions() ? zone_.nextTransition(QDateTime::fromMSecsSinceEpoch(from - 1, QTimeZone::utc()))
                               : QTimeZone::OffsetData{};
    const bool steady = !next.atUtc.isValid() || next.atUtc.toMSecsSinceEpoch() >= to;
    if (steady && from <= instant && instant < to) days_.append({from, to, name});
    return name;
  }

 private:
  struct Day {
    qint64 from = 0, to = 0;  // ms since the epoch, the day's instants
    QString name;
  };
  const QTimeZone zone_ = QTimeZone::systemTimeZone();
  QList<Day> days_;
};

// The sub-project word of a target. A marker in a target's folder makes the base whatever the file's name; without
// one the name itself could be a marker.
class SubProjectWords {
 public:
  QString of(const QString& target) {
    const QString folder = RelativePath::directory(target);
    auto it = wordOf_.constFind(folder);
    if (it == wordOf_.cend()) {
      const std::optional<QString> base = IngestPlanner::base(folder);
      it = wordOf_.insert(folder, base ? std::optional<QString>(subProjectWord(base)) : std::nullopt);
    }
    return *it ? **it : subProjectWord(IngestPlanner::base(target));
  }

 private:
  QHash<QString, std::optional<QString>> wordOf_;  // target folder -> the word of its base, when it has one
};

// One renaming of a plan, step by step: the files' names taken apart, the renamed files in shooting order, the
// files that follow a renamed one, the new names of the renamed files, then of their followers.
class Renaming {
 public:
  Renaming(const IngestPlan& plan, const QString& pattern, int start, int digits, const OnTaken& onTaken,
           const ExistingSize& existingSize)
      : plan_(plan),
        pattern_(pattern),
        projectWord_(plan.project.folderName().mid(2)),
        width_(std::clamp(digits, 1, 6)),
        first_(std::max(start, 0)),
        numbered_(hasNumber(pattern)),
        onTaken_(onTaken),
        existingSize_(existingSize) {}

  IngestPlan run(const QHash<QString, MediaInfo>& infos) {
    takeApart();
    orderByShooting(infos);
    findLeaders();
    newTarget_.reserve(order_.size());
    newBase_.reserve(order_.size());
    for (const PlannedCopy* copy : order_) nameRenamed(*copy);
    nameFollowers();
    return renamedPlan();
  }

 private:
  // What each file's name is made of, taken apart once: a card holds thousands of files.
  struct Parts {
    QString base;       // card base name
    QString ext;        // ".CR3", or nothing
    QString directory;  // card folder
    QDateTime date;     // renamed files only
  };

  Parts& partsOf(const PlannedCopy* c) { return parts_[static_cast<size_t>(c - plan_.copies.constData())]; }

  std::optional<qint64> sizeAt(const QString& target) const {
    return existingSize_ ? existingSize_(target) : std::nullopt;
  }

  void takeApart() {
    const qsizetype count = plan_.copies.size();
    parts_.resize(static_cast<size_t>(count));
    for (qsizetype i = 0; i < count; ++i) {
      const CardFile& f = plan_.copies[i].source;
      const QString name = RelativePath::lastComponent(f.relativePath);
      const QString ext = RelativePath::extension(name);
      parts_[i] = {RelativePath::stem(name), ext.isEmpty() ? QString() : QLatin1Char('.') + ext,
                   RelativePath::directory(f.relativePath), QDateTime()};
    }
  }

  void orderByShooting(const QHash<QString, MediaInfo>& infos) {
    struct Dated {
      QDateTime date;
      const PlannedCopy* copy;
    };
    QList<Dated> dated;
    for (const PlannedCopy& c : plan_.copies)
      if (renamable(c.source)) {
        const auto it = infos.constFind(c.source.path);
        partsOf(&c).date = it != infos.cend() && it->captureDate ? *it->captureDate : c.source.modified;
        dated.append({partsOf(&c).date, &c});
      }
    std::stable_sort(dated.begin(), dated.end(), [](const Dated& a, const Dated& b) {
      if (a.date != b.date) return a.date < b.date;
      return a.copy->source.relativePath < b.copy->source.relativePath;
    });
    order_.reserve(dated.size());
    for (const Dated& d : dated) order_.append(d.copy);
  }

  // Each file that is not renamed follows the renamed file whose card name begins its own, the longest such name
  // in its card folder; the first in shooting order among equals.
  void findLeaders() {
    QHash<QString, const PlannedCopy*> renamedByStem;  // card folder / lower-cased card base name
    renamedByStem.reserve(order_.size());
    QList<qsizetype> stemLengths;  // of those base names, longest first
    for (const PlannedCopy* r : order_) {
      const Parts& p = partsOf(r);
      const QString lower = FsName::toLower(p.base);
      const QString key = p.directory + QLatin1Char('/') + lower;
      if (!renamedByStem.contains(key)) renamedByStem.insert(key, r);
      if (!stemLengths.contains(lower.size())) stemLengths.append(lower.size());
    }
    std::sort(stemLengths.begin(), stemLengths.end(), std::greater<>());
    for (const PlannedCopy& c : plan_.copies) {
      if (renamable(c.source)) continue;
      const Parts& p = partsOf(&c);
      const QString dir = p.directory + QLatin1Char('/');
      const QString own = FsName::toLower(p.base);
      const PlannedCopy* leader = nullptr;
      for (qsizetype i = 0; i < stemLengths.size() && !leader; ++i)
        if (stemLengths[i] > 0 && stemLengths[i] <= own.size())
          leader = renamedByStem.value(QString(dir).append(QStringView(own).left(stemLengths[i])));
      if (leader) {
        leaders_.insert(&c, leader);
        const qsizetype tail = FsName::encode(p.base.mid(partsOf(leader).base.size()) + p.ext).size();
        qsizetype& longest = followerTails_[leader];
        longest = std::max(longest, tail);
      } else {
        taken_.insert(c.relativeTarget);  // keeps its planned target: no renamed file may take it
      }
    }
  }

  // The pattern with every token but the number and the card name filled in depends only on the day and the
  // sub-project: kept for each pair.
  QString filled(const QString& day, const QString& subProject) {
    const QString key = day + QChar(u'\n') + subProject;
    if (const auto it = filledFor_.constFind(key); it != filledFor_.cend()) return *it;
    return *filledFor_.insert(key, filledWith(day, subProject, plan_.camera, projectWord_));
  }

  QString filledWith(const QString& day, const QString& subProject, const QString& camera,
                     const QString& project) const {
    QString n = pattern_;
    n.replace(QStringLiteral("{projet}"), project)
        .replace(QStringLiteral("{date}"), day)
        .replace(QStringLiteral("{camera}"), camera)
        .replace(QStringLiteral("{caméra}"), camera)
        .replace(QStringLiteral("{sous-projet}"), subProject)
        .replace(QStringLiteral("{sousprojet}"), subProject);
    return n;
  }

  // The name of the number for the file, within what a file name holds beside its extension and a sidecar's tail.
  // A name typed longer (a camera, a project) is cut at a whole character: every typed word of the pattern to the
  // most bytes that let the name fit, so that the number stays and the same words give the same name each time.
  QString fittedName(const QString& day, const QString& subProject, int number, int attempt, const Parts& p,
                     qsizetype longestTail) {
    const QString n = numberedName(filled(day, subProject), number, attempt, p.base);
    // A follower whose tail is longer than the usual room would not fit beside the name its clip was cut to.
    const qsizetype room = FsName::maxNameBytes - std::max(sidecarRoom + FsName::encode(p.ext).size(), longestTail);
    if (FsName::encode(n).size() <= room) return n;
    const auto cutTo = [&](qsizetype most) {
      // Each file of the card asks again for the same cuts.
      const auto cut = [this, most](const QString& word) {
        const auto key = std::pair(word, most);
        if (const auto it = cuts_.constFind(key); it != cuts_.cend()) return *it;
        return *cuts_.insert(key, FsName::cutToBytes(word, most));
      };
      return numberedName(filledWith(day, cut(subProject), cut(plan_.camera), cut(projectWord_)), number, attempt,
                          p.base);
    };
    qsizetype fits = -1;
    for (qsizetype low = 0, high = FsName::encode(n).size(); low <= high;) {
      const qsizetype mid = (low + high) / 2;
      if (FsName::encode(cutTo(mid)).size() <= room) {
        fits = mid;
        low = mid + 1;
      } else {
        high = mid - 1;
      }
    }
    // Not made of typed words alone (the card's own name, the pattern's text): left to the disk, which tells.
    return fits < 0 ? n : cutTo(fits);
  }

  // The name of the number `number` from the pattern filled for the file; the `attempt`-th try of a pattern
  // without a number takes a suffix instead.
  QString numberedName(const QString& before, int number, int attempt, const QString& base) const {
    // The remaining tokens in their order; a text without a brace has none left to replace.
    auto replaceLeft = [](QString& n, const QString& token, const QString& value) {
      if (n.contains(QLatin1Char('{'))) n.replace(token, value);
    };
    const QString num = QString::number(number).rightJustified(width_, QLatin1Char('0'));
    QString n = before;
    replaceLeft(n, QStringLiteral("{num}"), num);
    replaceLeft(n, QStringLiteral("{numéro}"), num);
    replaceLeft(n, QStringLiteral("{n}"), num);
    replaceLeft(n, QStringLiteral("{nom}"), base);
    n.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));
    n = n.trimmed();
    // A name must stay a file of that folder.
    if (n.isEmpty() || n == QLatin1String(".") || n == QLatin1String("..")) n = base;
    if (!numbered_ && attempt >= 2) n += QLatin1Char('_') + QString::number(attempt);
    return n;
  }

  void nameRenamed(const PlannedCopy& copy) {
    const CardFile& src = copy.source;
    const Parts& p = partsOf(&copy);
    const QString folder = copy.folder();
    const QString groupKey = FsName::toLower(p.directory + QLatin1Char('/') + p.base);

    // A twin (the JPEG of a RAW photo) takes the name its group already has, when that name is free.
    QString name;
    QString candidate;
    QString candidateKey;
    bool accepted = false;
    if (const auto twin = groupStems_.constFind(groupKey); twin != groupStems_.cend()) {
      candidate = RelativePath::join(folder, *twin + p.ext);
      candidateKey = TargetNames::key(candidate);
      if (!taken_.containsKey(candidateKey)) {
        const std::optional<qint64> size = sizeAt(candidate);
        accepted = !size || *size == src.size;
      }
      if (accepted) name = *twin;
    }
    if (!accepted) {
      const int last = lastNumber_.value(folder, first_ - 1);
      const QString day = days_.of(p.date);
      const QString subProject = subProjects_.of(copy.relativeTarget);
      for (int k = 1;; ++k) {
        const int number = last + k;
        const QString n = fittedName(day, subProject, number, k, p, followerTails_.value(&copy));
        candidate = RelativePath::join(folder, n + p.ext);
        candidateKey = TargetNames::key(candidate);
        if (taken_.containsKey(candidateKey)) continue;
        const std::optional<qint64> size = sizeAt(candidate);
        if (size && *size != src.size) {
          if (onTaken_) onTaken_(number);
          continue;
        }
        lastNumber_.insert(folder, number);
        groupStems_.insert(groupKey, n);
        name = n;
        break;
      }
    }
    taken_.insertKey(candidateKey);
    newTarget_.insert(src.relativePath, candidate);
    newBase_.insert(src.relativePath, name);
  }

  // Followers take the folder and new name of their leader with their own tail; one that extends its leader's
  // name the least keeps it when two would meet, the other takes a number.
  void nameFollowers() {
    struct Follower {
      const PlannedCopy* copy;
      QString target;
      qsizetype tail;
    };
    QList<Follower> followers;
    followers.reserve(leaders_.size());
    for (const PlannedCopy& c : plan_.copies) {
      const PlannedCopy* leader = leaders_.value(&c);
      if (!leader) continue;
      const QString& path = leader->source.relativePath;
      const Parts& own = partsOf(&c);
      const qsizetype leaderLength = partsOf(leader).base.size();
      followers.append({&c,
                        RelativePath::join(RelativePath::directory(newTarget_.value(path)),
                                           newBase_.value(path) + own.base.mid(leaderLength) + own.ext),
                        own.base.size() - leaderLength});
    }
    std::stable_sort(followers.begin(), followers.end(),
                     [](const Follower& a, const Follower& b) { return a.tail < b.tail; });
    followed_.reserve(followers.size());
    for (const Follower& f : followers) followed_.insert(f.copy, taken_.take(f.target));
  }

  IngestPlan renamedPlan() const {
    QList<PlannedCopy> copies;
    copies.reserve(plan_.copies.size());
    for (const PlannedCopy& c : plan_.copies) {
      if (const auto it = newTarget_.constFind(c.source.relativePath); it != newTarget_.cend())
        copies.append(PlannedCopy{c.source, *it});
      else
        copies.append(PlannedCopy{c.source, followed_.value(&c, c.relativeTarget)});
    }
    return IngestPlan{plan_.project, plan_.camera, copies, plan_.skipped, plan_.totalBytes, plan_.dayFolders};
  }

  const IngestPlan& plan_;
  const QString& pattern_;
  const QString projectWord_;
  const int width_;
  const int first_;
  const bool numbered_;
  const OnTaken& onTaken_;
  const ExistingSize& existingSize_;

  std::vector<Parts> parts_;
  QList<const PlannedCopy*> order_;  // the renamed files in shooting order
  QHash<const PlannedCopy*, const PlannedCopy*> leaders_;
  QHash<const PlannedCopy*, qsizetype> followerTails_;  // renamed file -> bytes of its longest follower's tail
  TargetNames taken_;
  DayNames days_;
  SubProjectWords subProjects_;
  QHash<QString, QString> filledFor_;                   // day, sub-project -> pattern so far
  QHash<std::pair<QString, qsizetype>, QString> cuts_;  // a typed word and its most bytes -> the word cut
  QHash<QString, int> lastNumber_;
  QHash<QString, QString> groupStems_;
  QHash<QString, QString> newTarget_;
  QHash<QString, QString> newBase_;
  QHash<const PlannedCopy*, QString> followed_;
};

}  // namespace

IngestPlan apply(const IngestPlan& plan, const QString& pattern, const QHash<QString, MediaInfo>& infos, int start,
                 int digits, const OnTaken& onTaken, const ExistingSize& existingSize) {
  return Renaming(plan, pattern, start, digits, onTaken, existingSize).run(infos);
}

}  // namespace IngestRenamer
