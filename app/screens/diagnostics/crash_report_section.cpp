/*
 * Finds recent crash reports in a folder and saves a cleaned copy of a chosen one. A click on the
 * search button leads through runSearch to showFound, which rebuilds the rows; the button of a row
 * leads to prepare, which reads and cleans the report in the background, asks for a path, then
 * writes in the background. Both paths share busy_, so a click during a search or a preparation is
 * ignored. Members and widgets are touched in the completion callbacks, while the background steps
 * work on captured copies.
 */
#include "app/screens/diagnostics/crash_report_section.h"

#include "common/french_dates.h"

#include "app/diagnostics/diagnostics_texts.h"
#include "app/screens/diagnostics/diagnostics_blocks.h"
#include "app/screens/shell/theme.h"
#include "common/edition.h"
#include "common/platform_words.h"
#include "core/diagnostics/secret_redaction.h"
#include "platform/app_paths.h"
#include "platform/async.h"
#include "platform/file_io.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

CrashReportSection::CrashReportSection(DiagnosticsAccess access, SavePanel savePanel, QWidget* parent)
    : QWidget(parent), access_(std::move(access)), savePanel_(std::move(savePanel)) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  col->addWidget(DiagnosticsBlocks::header(
      QStringLiteral("exclamationmark.triangle"), QStringLiteral("Rapports de plantage"),
      QStringLiteral("Si l'app s'est fermée toute seule : prépare un rapport nettoyé, puis envoie-le toi-même."),
      this));
  auto* searchRow = new QHBoxLayout;
  search_ = new QPushButton(QStringLiteral("Chercher mes plantages récents"), this);
  // Push buttons in a dialog are auto-default in Qt, so Return could otherwise start a search.
  search_->setAutoDefault(false);
  searchRow->addWidget(search_);
  searchRow->addStretch(1);
  col->addLayout(searchRow);
  connect(search_, &QPushButton::clicked, this, &CrashReportSection::runSearch);

  empty_ = Theme::caption(QStringLiteral("Aucun plantage récent (30 derniers jours)."), this);
  empty_->hide();
  col->addWidget(empty_);
  // The rows have a container of their own, so showFound can empty its layout without touching the
  // search button or the captions.
  rows_ = new QWidget(this);
  rowsLayout_ = new QVBoxLayout(rows_);
  rowsLayout_->setContentsMargins(0, 0, 0, 0);
  rowsLayout_->setSpacing(4);
  col->addWidget(rows_);
  message_ = Theme::caption(QString(), this);
  message_->hide();
  col->addWidget(message_);
  col->addWidget(Theme::caption(PlatformWords::apply(QStringLiteral(
                                    "Le rapport préparé ne contient ni nom d'utilisateur, ni nom de disque, de "
                                    "projet ou de Mac. Rien n'est envoyé par Vantel.")),
                                this));
}

QString CrashReportSection::shownDate(const QDateTime& date) {
  return FrenchDates::day(date) + QStringLiteral(", ") + FrenchDates::time(date);
}

// Looks rows up by object name, so the names here and in showFound must stay equal.
QList<QLabel*> CrashReportSection::rowDates() const {
  return rows_->findChildren<QLabel*>(QStringLiteral("crashDate"));
}

QList<QPushButton*> CrashReportSection::prepareButtons() const {
  return rows_->findChildren<QPushButton*>(QStringLiteral("crashPrepare"));
}

// No value hides the label; a value shows it, even an empty string.
void CrashReportSection::setMessage(const std::optional<QString>& text) {
  message_->setText(text.value_or(QString()));
  message_->setVisible(text.has_value());
}

void CrashReportSection::runSearch() {
  if (busy_) return;
  busy_ = true;
  Async::run(
      this,
      [folder = access_.crashFolder] {
        // The clock is read when the search runs, so the recent period ends at that moment.
        return CrashReport::recent(folder, Edition::name, QDateTime::currentDateTime());
      },
      [this](QList<CrashReport::Found> found) {
        busy_ = false;
        found_ = std::move(found);
        // Set before showFound, which reads it: with false, an empty result would leave the notice
        // hidden.
        searched_ = true;
        // Drops the message of an earlier preparation, which may concern a report no longer
        // listed.
        setMessage(std::nullopt);
        showFound();
      });
}

void CrashReportSection::showFound() {
  // Deleting a layout item leaves its widget alive, so both are deleted. The loop ends when
  // takeAt(0) returns null.
  while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (const CrashReport::Found& report : std::as_const(found_)) {
    auto* row = new QWidget(rows_);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* date = new QLabel(shownDate(report.date), row);
    date->setObjectName(QStringLiteral("crashDate"));
    date->setFont(Theme::font(13));
    auto* prepare = new QPushButton(QStringLiteral("Préparer pour envoi…"), row);
    prepare->setObjectName(QStringLiteral("crashPrepare"));
    prepare->setAutoDefault(false);
    layout->addWidget(date);
    layout->addStretch(1);
    layout->addWidget(prepare);
    rowsLayout_->addWidget(row);
    // The lambda keeps its own copy of the report, so it doesn't depend on found_, which the next
    // search replaces. `this->` is needed because the local button hides the method of the same
    // name.
    connect(prepare, &QPushButton::clicked, this, [this, report] { this->prepare(report); });
  }
  empty_->setVisible(searched_ && found_.isEmpty());
}

// busy_ stays true across both background steps and the save panel. Each way out must clear it:
// unreadable report, no path chosen, write finished. A missed one would leave both kinds of button
// without effect.
void CrashReportSection::prepare(const CrashReport::Found& report) {
  if (busy_) return;
  busy_ = true;
  Async::run(
      this,
      [path = report.path, secrets = access_.secrets, names = access_.names]() -> std::optional<QString> {
        // Secrets are redacted after the report is assembled, so the pass also covers the
        // application description put into it. An unset `names` or `secrets` function counts as an
        // empty list.
        const std::optional<QString> text =
            CrashReport::prepared(path, DiagnosticsTexts::appDescription(), DiagnosticsTexts::hostName(),
                                  AppPaths::userName(), AppPaths::mountRoots(), names ? names() : QStringList());
        if (!text) return std::nullopt;
        return SecretRedaction::apply(*text, secrets ? secrets() : QStringList());
      },
      [this](std::optional<QString> text) {
        if (!text) {
          busy_ = false;
          setMessage(QStringLiteral("Ce rapport n'a pas pu être lu."));
          return;
        }
        // The panel opens once the text is ready, so an unreadable report never asks for a
        // destination. An unset savePanel_ acts like a cancelled panel.
        const std::optional<QString> path =
            savePanel_ ? savePanel_(this, DiagnosticsTexts::proposedName(QStringLiteral("Plantage-"))) : std::nullopt;
        if (!path) {
          busy_ = false;
          return;
        }
        Async::run(
            this,
            [path = *path, bytes = text->toUtf8()] {
              QString why;
              if (FileIO::replaceWhole(path, bytes, &why)) return QString();
              // An empty string means success to the callback, so a failure without a reason needs
              // this substitute text.
              return why.isEmpty() ? QStringLiteral("écriture refusée") : why;
            },
            [this](const QString& error) {
              busy_ = false;
              setMessage(error.isEmpty() ? QStringLiteral("Rapport nettoyé enregistré : relis-le, puis envoie-le "
                                                          "toi-même.")
                                         : QStringLiteral("Enregistrement impossible : ") + error);
            });
      });
}
