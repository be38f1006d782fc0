/*
 * Builds the search settings: file descriptions and their progress, the keyword rules, the local
 * model's panel and the cameras' names, plus the separate block for sharing descriptions with the
 * team. Controls write through the settings parts, and callbacks registered with onRefresh bring
 * stored values and service states back into the widgets. Editors that hold free text compare
 * before they write or redraw, so typing and refreshing do not disturb each other. Slow work, such
 * as listing models or counting and cleaning keywords, goes through Async and updates the widgets
 * in its result callback. The cleanup runs in order: count, question, backup copy, removal.
 */
#include "app/screens/settings/search_page.h"

#include "app/ai/ai_describer.h"
#include "app/cards/library_guard.h"
#include "app/screens/settings/advanced_options.h"
#include "app/screens/settings/block_header.h"
#include "app/screens/settings/setting_label.h"
#include "app/screens/shell/settings_group.h"
#include "app/screens/shell/setup_gate.h"
#include "app/screens/shell/theme.h"
#include "common/platform_words.h"
#include "core/database/app_database.h"
#include "core/ingest/shooting_note.h"
#include "platform/async.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The sheet of the local model server: the switch, the model and what was found.
class OllamaPanel : public SettingsPage {
 public:
  // The describer may be null: the panel then says that Ollama is not in use and gets no model
  // updates. Otherwise each change of the model found refreshes the text.
  OllamaPanel(const SettingsParts& parts, AIDescriber* describer, std::function<QStringList()> visionModels)
      : SettingsPage(parts) {
    SettingsGroup* group = section(std::nullopt);
    toggle(
        group, QStringLiteral("Utiliser Ollama"),
        PlatformWords::apply(QString::fromUtf8("S'il tourne sur ce Mac : une phrase plus riche.")),
        [](const AppSettings& s) { return s.aiOllama; }, [](AppSettings& s, bool on) { s.aiOllama = on; })
        ->setObjectName(QStringLiteral("aiOllama"));
    addRow(group, new OllamaModelPicker(parts, std::move(visionModels)));
    QLabel* found = note({}, nullptr);
    found->setObjectName(QStringLiteral("ollamaFound"));
    addRow(group, found);
    onRefresh([found, describer] {
      const std::optional<QString> model = describer ? describer->ollamaModel() : std::nullopt;
      found->setText(model ? QStringLiteral("Ollama trouvé : ") + *model + QLatin1Char('.')
                           : QStringLiteral("Ollama n'est pas utilisé pour l'instant (pas lancé, ou pas de modèle "
                                            "d'image comme qwen2.5vl, llava, gemma3)."));
    });
    // Comes after the callback above is registered, so the note has its text from the start.
    refresh();
    if (describer) connect(describer, &AIDescriber::ollamaModelChanged, this, &SettingsPage::refresh);
  }
};

}  // namespace

// --- The model picker.

OllamaModelPicker::OllamaModelPicker(const SettingsParts& parts, std::function<QStringList()> visionModels,
                                     QWidget* parent)
    : QWidget(parent), parts_(parts), visionModels_(std::move(visionModels)) {
  setObjectName(QStringLiteral("ollamaModelPicker"));
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(16);
  label_ = new SettingLabel(QStringLiteral("Modèle"), help({}), this);
  line->addWidget(label_, 1);
  combo_ = new QComboBox(this);
  combo_->setAccessibleName(QStringLiteral("Modèle"));
  combo_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  line->addWidget(combo_, 0, Qt::AlignVCenter);
  connect(combo_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // A combo box without a current entry reports -1, which has no data to store.
    if (index < 0) return;
    const QString chosen = combo_->itemData(index).toString();
    // The first entry carries an empty value, so choosing it stores an empty name, which stands
    // for the automatic choice. A value equal to the stored one is not written again.
    if (chosen != parts_.record().aiOllamaModel) parts_.change([&](AppSettings& s) { s.aiOllamaModel = chosen; });
  });
  onSettingsShown(parts_, this, [this] { redraw(); });
  redraw();
}

// The chosen name is listed even if its model was not found, so the picker can still show the
// stored choice. With llava and gemma3 found and qwen2.5vl chosen, the result is the automatic
// entry, then gemma3, llava, qwen2.5vl. The set keeps a chosen model that was also found from
// appearing twice.
QList<SettingsPage::Choice> OllamaModelPicker::entries(const QStringList& models, const QString& chosen) {
  QList<SettingsPage::Choice> out{{QStringLiteral("Automatique (le premier modèle d'image)"), QString()}};
  QSet<QString> names(models.begin(), models.end());
  names.insert(chosen);
  // An empty choice is already covered by the automatic entry and must not add a blank line.
  names.remove(QString());
  QStringList sorted(names.begin(), names.end());
  std::sort(sorted.begin(), sorted.end());  // code-point order
  for (const QString& name : sorted) out.append({name, name});
  return out;
}

QString OllamaModelPicker::help(const QStringList& models) {
  if (models.isEmpty())
    return PlatformWords::apply(QString::fromUtf8(
        "Aucun modèle d'image trouvé : lance Ollama et installe un modèle (ex. « ollama pull gemma3 »)."));
  return QString::number(models.size()) +
         PlatformWords::apply(QString::fromUtf8(" modèle(s) d'image installé(s) sur ce Mac."));
}

// The models are asked for again at each show, since one may have been installed in between. Until
// the first answer the list is empty, and the help text says that none was found.
void OllamaModelPicker::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!visionModels_) return;
  const int ask = ++asked_;
  Async::run(this, visionModels_, [this, ask](QStringList models) {
    // An answer counts if no newer question was asked. Shown twice in a row, the picker is at 2,
    // so the answer that carries 1 is dropped even if it comes last.
    if (ask != asked_) return;
    models_ = std::move(models);
    redraw();
    emit modelsRead();
  });
}

void OllamaModelPicker::redraw() {
  const QString chosen = parts_.record().aiOllamaModel;
  const QList<SettingsPage::Choice> now = entries(models_, chosen);
  // Filling an emptied combo box selects its first entry. Without the block, the handler would
  // take that for a choice and store the automatic model over the user's. It holds until the end
  // of the method, so it covers the final selection too.
  const QSignalBlocker block(combo_);
  combo_->clear();
  for (const SettingsPage::Choice& c : now) combo_->addItem(c.label, c.value);
  // Found in each case: entries lists any chosen name, and an empty one matches the automatic
  // entry.
  combo_->setCurrentIndex(combo_->findData(chosen));
  label_->setHelp(help(models_));
}

// --- The shared descriptions block.

SharedDescriptionsBlock::SharedDescriptionsBlock(const SettingsParts& parts, Team team, QWidget* parent)
    : SettingsPage(parts, parent), team_(std::move(team)) {
  setObjectName(QStringLiteral("sharedDescriptions"));
  SettingsGroup* group = section(QStringLiteral("Descriptions partagées avec l'équipe"));
  helpOthers_ = toggle(
      group, PlatformWords::apply(QString::fromUtf8("Aider les autres Mac")),
      PlatformWords::apply(QString::fromUtf8(
          "Avec Ollama : quand ce Mac a fini ses fichiers, il décrit ceux des autres Mac de l'équipe (sur leurs "
          "vignettes).")),
      [](const AppSettings& s) { return s.aiHelpOthers; }, [](AppSettings& s, bool on) { s.aiHelpOthers = on; });
  helpOthers_->setObjectName(QStringLiteral("aiHelpOthers"));
  shareOwn_ = toggle(
      group, QStringLiteral("Confier mes fichiers"),
      PlatformWords::apply(
          QString::fromUtf8("Sans Ollama ici : un Mac de l'équipe qui a Ollama décrit les fichiers de ce Mac.")),
      [](const AppSettings& s) { return s.aiShareOwn; }, [](AppSettings& s, bool on) { s.aiShareOwn = on; });
  shareOwn_->setObjectName(QStringLiteral("aiShareOwn"));
  status_ = note({}, nullptr);
  status_->setObjectName(QStringLiteral("sharedDescriptionsStatus"));
  addRow(group, status_);
  column()->addStretch(1);
  onRefresh([this] {
    // Either function may be unset. No connection test counts as not connected, and the counts are
    // asked for when connected, since the text for the other case does not use them.
    const bool connected = team_.connected && team_.connected();
    status_->setText(statusText(connected, connected && team_.counts ? team_.counts() : Counts{}));
  });
  refresh();
}

// Connected with 12 helped, 3 sent and 2 received, the text ends « Décrits pour les autres : 12 ·
// confiés : 3 · revenus : 2. » Not connected, the counts are ignored.
QString SharedDescriptionsBlock::statusText(bool connected, const Counts& counts) {
  if (!connected) return QStringLiteral("Il faut d'abord créer ou rejoindre l'équipe, plus haut sur cette page.");
  return QStringLiteral(
             "Par le serveur de l'équipe, chiffré : seulement de petites vignettes (≈ 5 Ko) à l'aller et "
             "des mots au retour. Jamais de vidéo, jamais pendant un tournage. Décrits pour les autres : ") +
         QString::number(counts.helped) + QStringLiteral(" · confiés : ") + QString::number(counts.sent) +
         QStringLiteral(" · revenus : ") + QString::number(counts.received) + QLatin1Char('.');
}

// --- The page.

SearchPage::SearchPage(const SettingsParts& parts, Services services, QWidget* parent)
    : SettingsPage(parts, parent), services_(std::move(services)) {
  AIDescriber* describer = services_.describer;

  SettingsGroup* top = section(std::nullopt);
  addRow(top, new BlockHeader(QStringLiteral("sparkle.magnifyingglass"), QStringLiteral("Recherche"),
                              PlatformWords::apply(QString::fromUtf8(
                                  "Tape « concert nuit foule » dans Rechercher. Analyse sur ce Mac, jamais pendant une "
                                  "copie ; un court texte gardé, rien sur Internet."))));
  describe_ = toggle(
      top, QStringLiteral("Décrire les fichiers"), QString(), [this] { return this->parts().record().aiDescribe; },
      [this, describer](bool on) {
        change([on](AppSettings& s) { s.aiDescribe = on; });
        // Switched on: a pass may start now rather than at the next tick.
        if (describer && this->parts().record().aiDescribe) describer->kick();
      });
  describe_->setObjectName(QStringLiteral("aiDescribe"));
  // The toggle makes its own row and label; the label is looked up once here, so that the refresh
  // below can put the progress text in its help line.
  describeLabel_ = SettingsPage::rowOf(describe_)->findChild<SettingLabel*>();
  progress_ = new QProgressBar;
  progress_->setObjectName(QStringLiteral("describeProgress"));
  progress_->setTextVisible(false);
  progress_->setAccessibleName(QStringLiteral("Vantel décrits"));
  progress_->setMaximumHeight(6);
  QPalette tint = progress_->palette();
  tint.setColor(QPalette::Highlight, Theme::accent());
  progress_->setPalette(tint);
  // The row is kept because it is hidden as a whole, not just the bar inside it.
  QWidget* progressRow = addRow(top, progress_);
  onRefresh([this, describer, progressRow] {
    const std::optional<std::pair<int, int>> status =
        describer ? describer->status() : std::optional<std::pair<int, int>>();
    const AIDescriber::Offline offline = describer ? describer->offline() : AIDescriber::Offline{};
    if (describeLabel_) describeLabel_->setHelp(statusText(status, offline.count, offline.disks));
    // A total of 0 must not reach the bar: a range of 0 to 0 turns it into a busy animation. It is
    // also hidden while describing is switched off, whatever the counts say.
    const bool shown = status && status->second >= 1 && this->parts().record().aiDescribe;
    if (shown) {
      progress_->setRange(0, status->second);
      // QProgressBar ignores a value beyond its range and would keep the old one. If 12 are
      // reported out of 10, the bar gets 10 and shows full.
      progress_->setValue(std::min(status->first, status->second));
    }
    progressRow->setVisible(shown);
  });

  fold_ = new AdvancedOptions(QStringLiteral("optionsAvancees.recherche"), this);
  column()->addWidget(fold_);

  // A: the rules of automatic keywords.
  SettingsGroup* words = section(QStringLiteral("Mots-clés automatiques"), fold_->content());
  maxWords_ = stepper(
      words, [](qint64 v) { return QStringLiteral("Mots par rush · ") + QString::number(v); },
      QStringLiteral("Les plus sûrs, les mots de scène (personne, portrait…) d'abord."), 1, 12, 1,
      [](const AppSettings& s) { return s.keywordRules.maxWords; },
      [](AppSettings& s, qint64 v) { s.keywordRules.maxWords = v; });
  maxWords_->setObjectName(QStringLiteral("maxWords"));
  // Shown in percent but stored as a fraction: a step to 55 stores 0.55, and percent turns it back
  // into 55 for display.
  minConfidence_ = stepper(
      words, [](qint64 v) { return QStringLiteral("Sûreté minimum · ") + QString::number(v) + QStringLiteral(" %"); },
      QStringLiteral("Plus haut : moins de mots, plus justes."), 30, 90, 5,
      [](const AppSettings& s) { return qint64(percent(s.keywordRules.minConfidence)); },
      [](AppSettings& s, qint64 v) { s.keywordRules.minConfidence = float(v) / 100.0f; });
  minConfidence_->setObjectName(QStringLiteral("minConfidence"));

  blocked_ = new QLineEdit;
  blocked_->setObjectName(QStringLiteral("blockedWords"));
  blocked_->setAccessibleName(QStringLiteral("Ne jamais proposer"));
  blocked_->setMinimumWidth(220);
  addRow(words,
         new SettingLabel(QStringLiteral("Ne jamais proposer"),
                          QStringLiteral("Séparés par des virgules. Clic droit sur un mot-clé d'un rush › « Ne plus "
                                         "proposer ce mot ».")),
         blocked_);
  // textEdited reports the user's typing and not setText, so the refresh below can rewrite the
  // field without saving it again.
  connect(blocked_, &QLineEdit::textEdited, this, [this](const QString& text) {
    const QStringList parsed = ShootingNote::keywords(text);
    change([&](AppSettings& s) { s.keywordRules.blocked = parsed; });
  });
  onRefresh([this] {
    // What the user is typing stays as typed while it means the stored list (a trailing comma, say).
    const QStringList stored = this->parts().record().keywordRules.blocked;
    if (ShootingNote::keywords(blocked_->text()) != stored) blocked_->setText(stored.join(QStringLiteral(", ")));
  });
  addRow(words, note(QStringLiteral("S'applique aux prochaines analyses. Les mots-clés déjà posés restent (ceux tapés "
                                    "à la main ne sont jamais touchés). Le projet et le sous-projet sont ajoutés tout "
                                    "seuls à chaque import."),
                     nullptr));
  auto* cleanupRow = new QWidget;
  auto* cleanupLine = new QHBoxLayout(cleanupRow);
  cleanupLine->setContentsMargins(0, 0, 0, 0);
  cleanup_ = new QPushButton(QStringLiteral("Nettoyer les anciens mots-clés automatiques…"), cleanupRow);
  cleanup_->setObjectName(QStringLiteral("keywordCleanup"));
  cleanup_->setCursor(Qt::PointingHandCursor);
  cleanupLine->addWidget(cleanup_, 0, Qt::AlignVCenter);
  cleanupDone_ = Theme::label({}, {.size = 11, .colour = Theme::green()}, cleanupRow);
  cleanupDone_->setObjectName(QStringLiteral("keywordCleanupDone"));
  // Stays hidden until a cleanup reports a number.
  cleanupDone_->hide();
  cleanupLine->addWidget(cleanupDone_, 0, Qt::AlignVCenter);
  cleanupLine->addStretch(1);
  addRow(words, cleanupRow);
  connect(cleanup_, &QPushButton::clicked, this, &SearchPage::askCleanup);

  // B: the local model server.
  const std::function<QStringList()> visionModels = services_.visionModels;
  gate_ = new Shell::SetupGate(QStringLiteral("sparkles"), QStringLiteral("Descriptions plus riches (Ollama)"),
                               PlatformWords::apply(
                                   QString::fromUtf8("Une IA sur ce Mac décrit chaque rush en une phrase.")),
                               QStringLiteral("Configurer…"), [this, describer, visionModels] {
                                 return new OllamaPanel(this->parts(), describer, visionModels);
                               });
  gate_->setObjectName(QStringLiteral("ollamaGate"));
  fold_->content()->addWidget(gate_);
  onRefresh([this, describer] {
    const std::optional<QString> model = describer ? describer->ollamaModel() : std::nullopt;
    // Both are needed to count as set up: with the switch on but no model found, the gate stays in
    // its other state.
    gate_->setState(this->parts().record().aiOllama && model.has_value(),
                    model ? QStringLiteral("Modèle : ") + *model +
                                PlatformWords::apply(QString::fromUtf8(". Sur ce Mac, rien ne part sur Internet."))
                          : QString());
  });

  // C: where the team sharing is set.
  SettingsGroup* team = section(QStringLiteral("Descriptions partagées avec l'équipe"), fold_->content());
  addRow(team,
         note(QStringLiteral("Elles se règlent dans Réglages › Bibliothèque partagée (hors tournage)."), nullptr));

  // D: the cameras' short names, kept exactly as typed.
  SettingsGroup* cameras = section(QStringLiteral("Noms courts des caméras"), fold_->content());
  cameras_ = new QPlainTextEdit;
  cameras_->setObjectName(QStringLiteral("cameraNames"));
  cameras_->setAccessibleName(QStringLiteral("Noms courts des caméras"));
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPointSize(12);
  cameras_->setFont(mono);
  cameras_->setFixedHeight(110);
  // Tab moves to the next control instead of typing a tab, so the keyboard can leave the field.
  cameras_->setTabChangesFocus(true);
  addRow(cameras, cameras_);
  connect(cameras_, &QPlainTextEdit::textChanged, this, [this] {
    const QString text = cameras_->toPlainText();
    // textChanged also fires for changes made by code, so text equal to the stored one is not
    // saved again.
    if (text != this->parts().record().cameraNames) change([&](AppSettings& s) { s.cameraNames = text; });
  });
  onRefresh([this] {
    const QString stored = this->parts().record().cameraNames;
    // setPlainText sends the cursor to the start and clears the undo history. Doing it with
    // unchanged text would disturb someone typing at each refresh. The signals are blocked because
    // the text comes from the settings and needs no saving.
    if (cameras_->toPlainText() != stored) {
      const QSignalBlocker block(cameras_);
      cameras_->setPlainText(stored);
    }
  });
  addRow(cameras, note(QStringLiteral("Une ligne par caméra : un morceau du modèle lu dans les fichiers = le nom "
                                      "court. Ex. « r5c = R5C », « ilce7m5 = A7V »."),
                       nullptr));

  column()->addStretch(1);

  // One loop can connect the three signals because they have the same signature. Without a
  // describer, the page shows the general sentence and no progress bar.
  if (describer)
    for (auto signal : {&AIDescriber::statusChanged, &AIDescriber::offlineChanged, &AIDescriber::ollamaModelChanged})
      connect(describer, signal, this, &SettingsPage::refresh);
  // Last, once the widgets and their refresh callbacks are in place, to fill them with the stored
  // values.
  refresh();
}

// With 120 of 150 described and 2 left on disks A, B and C, the text reads « 120 / 150 copies
// décrites, en arrière-plan. Les 2 restantes sont sur A, B (débranché) : décrites dès qu'il est
// branché. » At most two disks are named, and a count of 0 adds no second sentence.
QString SearchPage::statusText(const std::optional<std::pair<int, int>>& status, int offlineCount,
                               const QStringList& offlineDisks) {
  if (!status) return PlatformWords::apply(QString::fromUtf8("En arrière-plan, sur ce Mac."));
  QString text = QString::number(status->first) + QStringLiteral(" / ") + QString::number(status->second) +
                 QStringLiteral(" copies décrites, en arrière-plan.");
  // Counted per disk: a clip on two disks is two copies, each described on its own.
  const QString where = offlineDisks.mid(0, 2).join(QStringLiteral(", ")) + QStringLiteral(" (débranché) : ");
  if (offlineCount == 1)
    text += QStringLiteral(" La copie restante est sur ") + where + QStringLiteral("décrite dès qu'il est branché.");
  else if (offlineCount >= 2)
    text += QStringLiteral(" Les ") + QString::number(offlineCount) + QStringLiteral(" restantes sont sur ") + where +
            QStringLiteral("décrites dès qu'il est branché.");
  return text;
}

// Rounds rather than cuts: 0.7 held as a float is slightly below 0.7, so cutting 69.999999 would
// show 69 and the stepper would not return to the 70 it stored.
int SearchPage::percent(float confidence) { return int(std::lround(double(confidence) * 100.0)); }

void SearchPage::askCleanup() {
  // The function may be unset or give no database; the button then does nothing. The shared
  // pointer is captured by the work below, which keeps the database alive until the count ends.
  const std::shared_ptr<AppDatabase> db = services_.db ? services_.db() : nullptr;
  if (!db) return;
  // Read once and handed on through the question to clean, so the words removed are those that
  // were counted, even if the field is edited in the meantime.
  const QStringList blocked = parts().record().keywordRules.blocked;
  // Off while the count runs, so a second click cannot start another count and open a second
  // question.
  cleanup_->setEnabled(false);
  Async::run(
      this,
      [db, blocked] {
        // A failed read gives no value and becomes 0, which ends below without a question, as when
        // no file has such a word.
        return LibraryGuard::dbTry(QStringLiteral("Mots-clés à nettoyer"),
                                   [&] { return int(db->filesWithKeywords(blocked).size()); })
            .value_or(0);
      },
      [this, blocked](int count) {
        cleanup_->setEnabled(true);
        if (count <= 0) return;
        auto* box = new QMessageBox(this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setObjectName(QStringLiteral("keywordCleanupConfirmation"));
        box->setIcon(QMessageBox::Warning);
        box->setText(QStringLiteral("Retirer les mots « Ne jamais proposer » de ") + QString::number(count) +
                     QStringLiteral(" rush(s) ?"));
        box->setInformativeText(
            QStringLiteral("Seulement les mots de la liste « Ne jamais proposer » (structure, portail…). Les autres "
                           "mots-clés restent. Une copie de la mémoire de l'app est faite avant. Rien ne change sur "
                           "les disques."));
        QPushButton* remove = box->addButton(QStringLiteral("Retirer"), QMessageBox::DestructiveRole);
        remove->setObjectName(QStringLiteral("keywordCleanupRemove"));
        QPushButton* cancel = box->addButton(QStringLiteral("Annuler"), QMessageBox::RejectRole);
        // Return and Escape both cancel, so the removal takes a deliberate choice of its button.
        box->setDefaultButton(cancel);
        box->setEscapeButton(cancel);
        connect(box, &QMessageBox::buttonClicked, this, [this, remove, blocked](QAbstractButton* clicked) {
          if (clicked == remove) clean(blocked);
        });
        confirm_ = box;
        // open returns at once, so the answer comes through the connection above, which compares
        // the clicked button and treats any other as a refusal.
        box->open();
      });
}

void SearchPage::clean(const QStringList& blocked) {
  // Asked for again rather than kept from the count, since the question may have stayed open for a
  // long time.
  const std::shared_ptr<AppDatabase> db = services_.db ? services_.db() : nullptr;
  if (!db) return;
  // The services may name a folder for the copy; when they leave it empty, one under the app's
  // support folder is used.
  const QString folder = services_.backupFolder.isEmpty()
                             ? QDir(AppDatabase::appSupport()).filePath(QStringLiteral("Sauvegardes de la mémoire"))
                             : services_.backupFolder;
  cleanup_->setEnabled(false);
  Async::run(
      this,
      [db, blocked, folder] {
        // The copy first: when it fails, nothing is removed.
        return LibraryGuard::dbTry(QStringLiteral("Nettoyage des mots-clés"), [&] {
          db->backupCopy(QStringLiteral("nettoyage-mots-cles"), folder);
          return db->removeKeywordsEverywhere(blocked);
        });
      },
      [this](std::optional<int> changed) {
        // This runs after success and failure alike, so the button comes back in both cases. A
        // failure has no value and hides the message, old text included; a success that changed
        // nothing has the value 0 and shows « 0 rush(s) nettoyé(s). »
        cleanup_->setEnabled(true);
        cleanupDone_->setText(changed ? QString::number(*changed) + QStringLiteral(" rush(s) nettoyé(s).") : QString());
        cleanupDone_->setVisible(changed.has_value());
        if (services_.indexChanged) services_.indexChanged();
        // Says that the attempt is over, not that it succeeded. It is not sent when clean returns
        // early for lack of a database.
        emit cleanupFinished();
      });
}
