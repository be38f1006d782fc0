#include "app/screens/import/job_panel.h"

#include "app/import/card_intake_controller.h"
#include "app/import/import_screen_services.h"
#include "app/model/cards_model.h"
#include "app/model/disks_model.h"
#include "app/model/imports_model.h"
#include "app/model/library_model.h"
#include "app/model/settings_model.h"
#include "app/screens/import/screen_widgets.h"
#include "app/screens/shell/beside_or_below.h"
#include "app/screens/shell/breaking_label.h"
#include "app/screens/shell/flow_row.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/help_texts.h"
#include "app/screens/shell/theme.h"
#include "common/french_counts.h"
#include "common/platform_words.h"
#include "platform/async.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QResizeEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace ScreenWidgets;

namespace {

constexpr int kBarScale = 1'000'000;

QColor stepColour(int state) {
  return state == 0 ? Theme::secondary() : state == JobPanel::Step::failed ? Theme::red() : QColor(180, 180, 187);
}

QString barStyle(const QColor& chunk) {
  return QStringLiteral(
             "QProgressBar { background: %1; border: none; border-radius: 3px; }"
             "QProgressBar::chunk { background: %2; border-radius: 3px; }")
      .arg(Theme::css(Theme::field()), Theme::css(chunk));
}

// The steps' box: as tall as its lines at the width it gets. The row beside the eject button lays it out at one
// line's height otherwise, and the steps that went to the next lines are cut away.
class StepBox : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    if (layout() && e->size().width() != e->oldSize().width())
      setMinimumHeight(layout()->heightForWidth(e->size().width()));
  }
};

// Lines that break a word wider than their room (a card file's name without a space) instead of widening the whole
// screen.
BreakingLabel* breakingLabel(int size, const QColor& colour, QWidget* parent) {
  auto* l = new BreakingLabel(QString(), parent);
  l->setFont(Theme::font(size));
  ScreenWidgets::setColour(l, colour);
  return l;
}

}  // namespace

JobPanel::JobPanel(const ImportParts& parts, ImportScreenServices& services, const QUuid& jobID, QWidget* parent)
    : Panel(parent), parts_(parts), services_(services), id_(jobID) {
  setObjectName(QStringLiteral("jobPanel"));

  // Heading: title, progress and hint on the left, the status on the right; the status below them when the
  // column is too narrow for both, as a verdict in large letters would squeeze their lines over each other.
  auto* heading = new BesideOrBelow(8, this);
  heading->setObjectName(QStringLiteral("heading"));
  heading_ = heading;
  auto* leftBox = new QWidget(heading);
  auto* left = new QVBoxLayout(leftBox);
  left->setContentsMargins(0, 0, 0, 0);
  left->setSpacing(2);
  title_ = elidedLabel(QString(), 13, QFont::DemiBold, Theme::text(), Qt::ElideRight, leftBox);
  title_->setObjectName(QStringLiteral("title"));
  // Bytes, speed and disks whole, on a second line beside the finish time of a narrow column.
  progressLine_ = wrappingLabel(QString(), 12, QFont::Normal, Theme::secondary(), leftBox);
  progressLine_->setObjectName(QStringLiteral("progressLine"));
  hint_ = label(QString(), 11, QFont::Normal, Theme::secondary(), leftBox);
  hint_->setObjectName(QStringLiteral("formatHint"));
  helpAide(hint_, HelpTexts::formatHint());
  aide(hint_, QStringLiteral("formatHint"));
  left->addWidget(title_);
  left->addWidget(progressLine_);
  left->addWidget(hint_);
  auto* rightBox = new QWidget(heading);
  auto* right = new QVBoxLayout(rightBox);
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(2);
  status_ = label(QString(), 18, QFont::Bold, Theme::text(), rightBox);
  status_->setObjectName(QStringLiteral("status"));
  status_->setAlignment(Qt::AlignRight);
  minutes_ = label(QString(), 12, QFont::Normal, Theme::secondary(), rightBox);
  minutes_->setObjectName(QStringLiteral("minutesLeft"));
  minutes_->setAlignment(Qt::AlignRight);
  right->addWidget(status_, 0, Qt::AlignRight);
  right->addWidget(minutes_, 0, Qt::AlignRight);
  heading->setParts(leftBox, 1, {}, rightBox, 0, Qt::AlignTop | Qt::AlignRight);
  // Beside the status, the bytes line and the hint keep their words and the title shows at least its card.
  heading->setFirstWidth([this] {
    const int title = std::min(title_->fontMetrics().horizontalAdvance(title_->text()),
                               26 * title_->fontMetrics().averageCharWidth());
    int widest = title;
    for (const QLabel* l : {progressLine_, hint_})
      if (!l->isHidden()) widest = std::max(widest, l->fontMetrics().horizontalAdvance(l->text()));
    return widest;
  });
  content()->addWidget(heading);

  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("progressBar"));
  bar_->setRange(0, kBarScale);
  bar_->setTextVisible(false);
  bar_->setFixedHeight(6);
  bar_->setAccessibleName(QStringLiteral("Progression de l'import"));
  bar_->setStyleSheet(barStyle(barColour_));
  addWidget(bar_);

  // The four steps and the eject button.
  // The steps beside the eject button while the widest step fits there, else the button below them: a step is never
  // wider than the room the row leaves it.
  auto* stepRow = new BesideOrBelow(18, this);
  stepRow->setObjectName(QStringLiteral("stepRow"));
  stepRow_ = stepRow;
  // The steps go on to a second line in a narrow window rather than lose their words.
  auto* stepBox = new StepBox(stepRow);
  stepBox->setObjectName(QStringLiteral("steps"));
  auto* stepFlow = new FlowRow(18, stepBox);
  stepFlow->setContentsMargins(0, 0, 0, 0);
  for (int i = 0; i < 4; ++i) {
    QLabel* step = label(QString(), 12, QFont::Normal, Theme::secondary(), stepBox);
    step->setObjectName(QStringLiteral("step%1").arg(i + 1));
    steps_ << step;
    stepFlow->addWidget(step);
  }
  aide(steps_[2], QStringLiteral("checksum"));
  // The eject button, or once the card is out a state said, not a button that can no longer be pressed.
  auto* ejectPlace = new QWidget(stepRow);
  auto* ejectLayout = new QHBoxLayout(ejectPlace);
  ejectLayout->setContentsMargins(0, 0, 0, 0);
  eject_ = new QPushButton(QStringLiteral("⏏ Éjecter la carte"), ejectPlace);
  eject_->setObjectName(QStringLiteral("eject"));
  eject_->setAccessibleName(QStringLiteral("Éjecter la carte"));  // the symbol would be spelled out before it
  eject_->setFont(Theme::font(12));
  connect(eject_, &QPushButton::clicked, this, [this] { services_.eject(id_); });
  ejectLayout->addWidget(eject_);
  ejected_ = label(QStringLiteral("Carte éjectée"), 12, QFont::Normal, Theme::secondary(), ejectPlace);
  ejected_->setObjectName(QStringLiteral("ejected"));
  ejectLayout->addWidget(ejected_);
  stepRow->setParts(stepBox, 1, Qt::AlignVCenter, ejectPlace, 0, Qt::AlignVCenter | Qt::AlignRight);
  stepRow->setFirstWidth([stepBox] {
    int widest = 0;
    for (const QWidget* step : stepBox->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      widest = std::max(widest, step->sizeHint().width());
    return widest;
  });
  content()->addWidget(stepRow);

  message_ = breakingLabel(12, Theme::green(), this);
  message_->setObjectName(QStringLiteral("message"));
  addWidget(message_);

  failedFiles_ = breakingLabel(11, Theme::red(), this);
  failedFiles_->setObjectName(QStringLiteral("failedFiles"));
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPixelSize(11);
  failedFiles_->setFont(mono);
  addWidget(failedFiles_);

  copyNotes_ = breakingLabel(11, Theme::orange(), this);
  copyNotes_->setObjectName(QStringLiteral("copyNotes"));
  addWidget(copyNotes_);

  retryCard_ = linkButton(QStringLiteral("Réessayer avec cette carte"), 12, QFont::DemiBold, this);
  retryCard_->setObjectName(QStringLiteral("retryCard"));
  connect(retryCard_, &QPushButton::clicked, this, [this] {
    if (const ImportJob* j = job(); j && j->cardPath) parts_.intake.retryCard(id_);
  });
  addWidget(retryCard_);

  // DaVinci Resolve: the outcome, a retry, and what to do in Resolve when a project library is missing.
  resolveRow_ = new QWidget(this);
  auto* resolveColumn = new QVBoxLayout(resolveRow_);
  resolveColumn->setContentsMargins(0, 0, 0, 0);
  resolveColumn->setSpacing(4);
  auto* resolveLine = new QHBoxLayout;
  resolveLine->setSpacing(8);
  resolveMessage_ = breakingLabel(12, Theme::orange(), resolveRow_);
  resolveMessage_->setObjectName(QStringLiteral("resolveMessage"));
  retryResolve_ = new QPushButton(QStringLiteral("Réessayer"), resolveRow_);
  retryResolve_->setObjectName(QStringLiteral("retryResolve"));
  retryResolve_->setFont(Theme::font(12));
  connect(retryResolve_, &QPushButton::clicked, this, [this] { services_.retryResolve(id_); });
  resolveLine->addWidget(resolveMessage_, 1);
  resolveLine->addWidget(retryResolve_, 0, Qt::AlignVCenter);
  resolveColumn->addLayout(resolveLine);
  resolveHelp_ =
      wrappingLabel(PlatformWords::apply(QStringLiteral(
                        "Dans Resolve : Gestionnaire de projets ▸ bouton « Bibliothèques de projets » en haut à gauche "
                        "▸ « + Ajouter ». Donne le nom indiqué, clique « Parcourir » et colle le chemin (⌘⇧G puis ⌘V), "
                        "puis « Créer ».")),
                    11, QFont::Normal, Theme::secondary(), resolveRow_);
  resolveHelp_->setObjectName(QStringLiteral("resolveHelp"));
  resolveColumn->addWidget(resolveHelp_);
  addWidget(resolveRow_);

  captureOne_ = breakingLabel(12, Theme::orange(), this);
  captureOne_->setObjectName(QStringLiteral("captureOneMessage"));
  addWidget(captureOne_);
  premiere_ = breakingLabel(12, Theme::secondary(), this);
  premiere_->setObjectName(QStringLiteral("premiereMessage"));
  addWidget(premiere_);
  // It names each clip left without a proxy, with the reason: as long as it must be.
  proxy_ = breakingLabel(12, Theme::secondary(), this);
  proxy_->setObjectName(QStringLiteral("proxyMessage"));
  addWidget(proxy_);

  report_ =
      linkButton(PlatformWords::apply(QStringLiteral("Afficher le rapport dans le Finder")), 12, QFont::Normal, this);
  report_->setObjectName(QStringLiteral("showReport"));
  connect(report_, &QPushButton::clicked, this, [this] {
    if (const ImportJob* j = job(); j && j->reportPath) services_.reveal(*j->reportPath);
  });
  addWidget(report_);

  connect(&parts_.imports, &ImportsModel::jobsChanged, this, &JobPanel::refresh);
  for (auto signal : {&CardsModel::cardChanged, &CardsModel::cardsWaitingChanged})
    connect(&parts_.cards, signal, this, &JobPanel::refresh);
  connect(&parts_.settings, &SettingsModel::settingsChanged, this, &JobPanel::refresh);
  connect(&parts_.library, &LibraryModel::eventChanged, this, &JobPanel::refresh);
  // A card pulled after its import stopped is unmounted later: its place is looked at again.
  connect(&parts_.disks, &DisksModel::volumesChanged, this, &JobPanel::refresh);
  refreshNow();
}

const ImportJob* JobPanel::job() const {
  for (const ImportJob& j : parts_.imports.jobs())
    if (j.id == id_) return &j;
  return nullptr;
}

namespace {

// A later import of the same card (a retry, or the card at that place imported again), or one of it that has not
// ended, answers for the card now: a retry from here would copy it a second time.
bool takenUpElsewhere(const QList<ImportJob>& jobs, const ImportJob& job) {
  if (!job.cardPath) return false;
  for (const ImportJob& other : jobs) {  // the newest imports first
    if (other.id == job.id) break;
    if (other.cardPath == job.cardPath) return true;
  }
  return ImportJob::anotherUnfinished(jobs, *job.cardPath, job.id);
}

}  // namespace

bool JobPanel::cardOnScreen(const QString& path) const {
  if (parts_.cards.card() && parts_.cards.card()->volumePath == path) return true;
  for (const DetectedCard& c : parts_.cards.cardsWaiting())
    if (c.volumePath == path) return true;
  return false;
}

QString JobPanel::hourText(const QDateTime& date) {
  return QLocale().toString(date.toLocalTime(), QStringLiteral("H 'h' mm"));
}

QString JobPanel::progressLine(const ImportJob& job) {
  if (!job.progress) return QString();
  const qint64 n = job.mode + 1;
  return FrenchCounts::bytes(job.progress->bytesDone / n) + QStringLiteral(" / ") +
         FrenchCounts::bytes(job.progress->bytesTotal / n) + QStringLiteral(" · ") +
         FrenchCounts::bytes(static_cast<qint64>(job.progress->bytesPerSecond)) +
         QStringLiteral("/s · copie et vérification sur %1 disque").arg(job.mode) +
         (job.mode >= 2 ? QStringLiteral("s") : QString());
}

int JobPanel::minutesLeft(const QDateTime& finishAt, const QDateTime& now) {
  const double minutes = std::round(double(now.msecsTo(finishAt)) / 1000.0 / 60.0);
  return minutes < 1 ? 1 : int(minutes);
}

QList<JobPanel::Step> JobPanel::steps(const ImportJob& job, int parallelImports, bool editingStationInEvent) {
  using S = ImportJob::Step;
  // States of the first three steps, by the job's step.
  int first = 0, write = 0, verify = 0;
  switch (job.step) {
    case S::waiting:
    case S::preparing: break;
    case S::copying: first = 1, write = 1; break;
    case S::verifying: first = 2, write = 2, verify = 1; break;
    case S::done: first = 2, write = 2, verify = 2; break;
    // A copy that ran to its end with files left unverified owed their writing and checking; one none of whose
    // files could be written checked nothing. A stop leaves its step unfinished and those after it not begun.
    case S::failed: {
      constexpr int failed = Step::failed;
      if (job.copyEnded && job.nothingCopied)
        write = failed;
      else if (job.copyEnded)
        first = 2, write = verify = failed;
      else if (job.stoppedAt == S::copying)
        first = write = failed;
      else if (job.stoppedAt == S::verifying)
        first = write = 2, verify = failed;
      break;
    }
  }
  // A card not read whole never finished its reading, whatever became of the files that were read.
  if (job.cardUnread && first != 0) first = Step::failed;
  const QString reading = job.step == S::waiting
                              ? QStringLiteral("En attente d'une place (%1 cartes à la fois)").arg(parallelImports)
                              : QStringLiteral("Lecture carte");
  const QString destination = job.mode != 2           ? QStringLiteral("Travail")
                              : editingStationInEvent ? QStringLiteral("mon disque + ordinateur central")
                                                      : QStringLiteral("Travail + Sauvegarde");
  // A two-disk import judged a single copy (both folders on one physical disk) never claims the second disk.
  // A station's card that waits for the central's backup says which second copy it waits for.
  const QString verdict = job.backedUpByCentral || (editingStationInEvent && job.waitsForCentral)
                              ? QStringLiteral("Formatable · vérifiée sur ce disque et l'ordinateur central")
                          : job.mode != 2 || job.singleCopy
                              ? QStringLiteral("Formatable · une seule copie")
                              : QStringLiteral("Formatable · vérifiée sur Travail et Sauvegarde");
  return {{reading, first},
          {QStringLiteral("Écriture ") + destination, write},
          {QStringLiteral("Vérification xxHash"), verify},
          {verdict, job.mayFormat() ? 2 : 0}};
}

QString JobPanel::stepText(const Step& step) {
  static const QString markers[] = {QStringLiteral("○ "), QStringLiteral("◐ "), QStringLiteral("✓ "),
                                    QStringLiteral("✗ ")};
  return markers[qBound(0, step.state, int(Step::failed))] + step.label;
}

void JobPanel::refresh() {
  // A job reports its progress many times a second: one redraw for all the changes of an event-loop turn.
  if (refreshAsked_) return;
  refreshAsked_ = true;
  Async::post(this, [this] {
    refreshAsked_ = false;
    refreshNow();
  });
}

QWidget* JobPanel::focusVerdict() {
  refreshNow();
  for (QWidget* w : {static_cast<QWidget*>(report_), static_cast<QWidget*>(eject_), static_cast<QWidget*>(retryCard_)})
    if (!w->isHidden() && w->isEnabled() && w->isVisibleTo(window())) {
      w->setFocus(Qt::OtherFocusReason);
      return w;
    }
  return nullptr;
}

void JobPanel::lookForCard(const QString& path) {
  // One look at a time; one asked for meanwhile follows it.
  if (lookingForCard_) {
    lookAgain_ = true;
    return;
  }
  lookingForCard_ = true;
  Async::run(
      this,
      [path] {
        // The folder a card was mounted on outlives the card here: left empty, it is no card to read again.
        const QFileInfo at(path);
        return at.exists() && (!at.isDir() || !QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                                  QDir::Hidden | QDir::System));
      },
      [this, path](bool there) {
        lookingForCard_ = false;
        const bool changed = !cardThere_ || *cardThere_ != std::make_pair(path, there);
        cardThere_ = std::make_pair(path, there);
        if (changed || std::exchange(lookAgain_, false)) refresh();
      });
}

void JobPanel::refreshNow() {
  const ImportJob* found = job();
  if (!found) return;  // the job left the list; the screen removes this panel
  const ImportJob& j = *found;
  using S = ImportJob::Step;

  setText(title_, j.title);
  // Every card's panel has the same buttons: a screen reader says which card each one is for.
  if (accessibleName() != j.title) {
    setAccessibleName(j.title);
    for (QWidget* w : {static_cast<QWidget*>(bar_), static_cast<QWidget*>(eject_), static_cast<QWidget*>(retryCard_),
                       static_cast<QWidget*>(retryResolve_), static_cast<QWidget*>(report_)})
      w->setAccessibleDescription(j.title);
  }
  setShown(progressLine_, j.progress.has_value());
  setText(progressLine_, progressLine(j));
  const std::optional<QString> hint = j.formatHint();
  setShown(hint_, hint.has_value());
  setText(hint_, hint.value_or(QString()));

  // Status column.
  QString status;
  QColor statusColour = Theme::text();
  std::optional<int> minutes;
  if (j.step == S::failed) {
    status = j.failedText();
    statusColour = Theme::red();
  } else if (j.step == S::done) {
    const std::optional<QString> label = j.formatLabel();
    status = label.value_or(QStringLiteral("Terminé"));
    statusColour = j.formatable && !j.cardUnsavedSince && !status.contains(QStringLiteral("non copiés"))
                       ? Theme::green()
                       : Theme::orange();
  } else if (j.progress && j.progress->finishAt) {
    status = QStringLiteral("fini vers ") + hourText(*j.progress->finishAt);
    minutes = minutesLeft(*j.progress->finishAt, QDateTime::currentDateTimeUtc());
  } else if (j.progress && j.progress->bytesDone > 0) {
    // Bytes move before the finish can be guessed: the header says what the bar shows.
    status = j.step == S::verifying ? QStringLiteral("Vérification…") : QStringLiteral("Copie en cours…");
  } else if (j.step == S::waiting) {
    status = QStringLiteral("En attente");
  } else {
    status = QStringLiteral("Préparation…");
  }
  setText(status_, status);
  setColour(status_, statusColour);
  setShown(minutes_, minutes.has_value());
  if (minutes) setText(minutes_, QStringLiteral("encore ~%1 min").arg(*minutes));

  const bool showBar = j.progress && j.progress->bytesTotal >= 1;
  setShown(bar_, showBar);
  if (showBar) {
    bar_->setValue(int(double(j.progress->bytesDone) / double(j.progress->bytesTotal) * kBarScale));
    // Work in progress in the accent; a verdict wholly safe in the green of the status lights, as its line is green.
    const QColor chunk = j.step == S::failed                                   ? Theme::red()
                         : j.step == S::done && statusColour == Theme::green() ? Theme::greenDot()
                                                                               : Theme::accent();
    if (barColour_ != chunk) {
      barColour_ = chunk;
      bar_->setStyleSheet(barStyle(barColour_));
    }
  }

  const bool editingStation =
      parts_.library.event().has_value() && parts_.settings.settings().eventRole == StationRole::monteur;
  const QList<Step> stepList = steps(j, int(parts_.settings.settings().parallelImports), editingStation);
  for (int i = 0; i < 4; ++i) {
    setText(steps_[i], stepText(stepList[i]));
    setColour(steps_[i], stepColour(stepList[i].state));
  }
  eject_->setText(QStringLiteral("⏏ Éjecter la carte"));
  setShown(eject_, !j.ejected);
  setShown(ejected_, j.ejected);
  eject_->setEnabled(j.step == S::done && !j.ejected && j.cardPath.has_value());
  heading_->fit();
  stepRow_->fit();

  const bool trouble = j.step == S::failed || !j.failedFiles.isEmpty();
  const std::optional<QString> message = j.shownMessage();
  setShown(message_, message.has_value());
  setText(message_, message.value_or(QString()));
  // The colours the welcome tour teaches: green only for a card that may be formatted; a verdict that says not to
  // format it yet (files left on the card, a backup awaited) is orange.
  setColour(message_, trouble ? Theme::red() : j.formatable && !j.cardUnsavedSince ? Theme::green() : Theme::orange());

  QStringList failed;
  for (int i = 0; i < j.failedFiles.size() && i < 10; ++i) failed << QStringLiteral("✗ ") + j.failedFiles[i];
  setShown(failedFiles_, !failed.isEmpty());
  setText(failedFiles_, failed.join(QLatin1Char('\n')));
  setShown(copyNotes_, !j.copyNotes.isEmpty());
  setText(copyNotes_, j.copyNotes.mid(0, 10).join(QLatin1Char('\n')));

  const bool lookForIt = trouble && j.cardPath;
  if (lookForIt) lookForCard(*j.cardPath);
  const bool cardThere = lookForIt && cardThere_ && cardThere_->first == *j.cardPath && cardThere_->second;
  setShown(retryCard_, cardThere && !cardOnScreen(*j.cardPath) && !takenUpElsewhere(parts_.imports.jobs(), j));

  setShown(resolveRow_, j.resolveMessage.has_value());
  if (j.resolveMessage) {
    setText(resolveMessage_, *j.resolveMessage);
    setColour(resolveMessage_, j.resolveOK ? Theme::green() : Theme::orange());
    setShown(retryResolve_, !j.resolveOK && j.resolveRequest.has_value());
    setShown(resolveHelp_, !j.resolveOK && j.resolveMessage->contains(QStringLiteral("ajoute la bibliothèque")));
  }
  setShown(captureOne_, j.captureOneMessage.has_value());
  setText(captureOne_, j.captureOneMessage.value_or(QString()));
  setColour(captureOne_, j.captureOneOK ? Theme::green() : Theme::orange());
  setShown(premiere_, j.premiereMessage.has_value());
  setText(premiere_, j.premiereMessage.value_or(QString()));
  setShown(proxy_, j.proxyMessage.has_value());
  setText(proxy_, j.proxyMessage.value_or(QString()));
  setShown(report_, j.reportPath.has_value());
}
