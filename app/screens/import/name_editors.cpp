/*
 * Builds the two naming panels of the import screen, one for the copied files and one for the
 * folder they go to. Neither owns the name it edits: the bars read it through a callback, and
 * edits go straight to the settings or to the intake controller. Signals from the settings, cards
 * and services lead to `refresh`, which redraws from the current values. The file-name panel also
 * notes the last camera and template it saw, so that it can notice a change, restart the numbering
 * and remember the template for that camera. Previews come from a copy plan asked for at each
 * refresh.
 */
#include "app/screens/import/name_editors.h"

#include "app/import/card_intake_controller.h"
#include "app/import/import_screen_services.h"
#include "app/screens/import/name_bar.h"
#include "app/screens/import/screen_widgets.h"
#include "app/screens/import/symbol_label.h"
#include "app/model/cards_model.h"
#include "app/model/settings_model.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/theme.h"
#include "core/ingest/rename_segments.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace ScreenWidgets;

namespace {

// The `#name` selector limits the background to the box itself, so its child widgets do not
// inherit it. The object name must therefore be set before the style sheet is built.
QString boxStyle(const QString& name) {
  return QStringLiteral("#%1 { background: %2; border-radius: 12px; }").arg(name, Theme::css(Theme::tile()));
}

// Pairs of source and target file names, folders cut off, for the first three copies in plan order
// that are not sidecars. Without a plan the list is empty, which hides the preview.
QList<std::pair<QString, QString>> examples(const std::optional<IngestPlan>& plan) {
  QList<std::pair<QString, QString>> out;
  if (!plan) return out;
  for (const PlannedCopy& c : plan->copies) {
    if (c.source.kind == MediaKind::sidecar) continue;
    // Section -1 is the part after the last slash: "DCIM/100/A.MP4" gives "A.MP4", and a path
    // without a slash is kept whole.
    out.append({c.source.relativePath.section(QLatin1Char('/'), -1), c.relativeTarget.section(QLatin1Char('/'), -1)});
    if (out.size() == 3) break;
  }
  return out;
}

// Returns the row and hands its two labels back through `from` and `to`. The row owns them, so the
// pointers are good only as long as the row lives.
QWidget* exampleRow(QWidget* parent, QLabel** from, QLabel** to) {
  auto* row = new QWidget(parent);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(6);
  QFont mono(QStringLiteral("monospace"), 12);
  *from = label(QString(), 12, QFont::Normal, Theme::secondary(), row);
  (*from)->setFont(mono);
  auto* arrow = new QLabel(row);
  arrow->setPixmap(Icons::pixmap(QStringLiteral("arrow.right"), 10, Theme::secondary(), row->devicePixelRatioF()));
  *to = label(QString(), 12, QFont::DemiBold, Theme::accent(), row);
  // `setFont` took a copy above, so the heavier weight reaches only the target name.
  mono.setWeight(QFont::DemiBold);
  (*to)->setFont(mono);
  h->addWidget(*from);
  h->addWidget(arrow);
  h->addWidget(*to);
  h->addStretch(1);
  return row;
}

}  // namespace

RenameEditor::RenameEditor(SettingsModel& settings, CardsModel& cards, CardIntakeController& intake,
                           ImportScreenServices& services, QWidget* parent)
    : QWidget(parent), settings_(settings), cards_(cards), intake_(intake), services_(services) {
  setObjectName(QStringLiteral("renameEditor"));
  // A QWidget subclass paints a style sheet background only with this attribute set.
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(boxStyle(objectName()));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(10);

  auto* header = new QHBoxLayout;
  QLabel* title = label(QStringLiteral("Nom des fichiers"), 13, QFont::DemiBold, Theme::text(), this);
  aide(title, QStringLiteral("renameBar"));
  header->addWidget(title);
  header->addStretch(1);
  auto* presets = new QToolButton(this);
  presets->setObjectName(QStringLiteral("presets"));
  presets->setText(QStringLiteral("Modèles"));
  presets->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(presets);
  // An entry without a pattern stands for no renaming: it turns `renameCopies` off and leaves the
  // stored template as it is.
  const QList<std::pair<QString, std::optional<QString>>> list = {
      {QStringLiteral("Date + numéro"), QStringLiteral("{date}_{n}")},
      {QStringLiteral("Mon texte + numéro"), QStringLiteral("MonTexte_{n}")},
      {QStringLiteral("Date + caméra + numéro"), QStringLiteral("{date}_{camera}_{n}")},
      {QStringLiteral("Garder le nom d'origine"), std::nullopt}};
  // Plain variables, not a structured binding: clang 14 cannot capture a binding in a lambda.
  for (const auto& entry : list) {
    const std::optional<QString>& pattern = entry.second;
    // The capture copies the pattern although `pattern` is a reference. That is needed, because
    // `list` is gone once the constructor returns while the menu action lives on.
    menu->addAction(entry.first, this, [this, pattern] {
      settings_.changeSettings([&](AppSettings& s) {
        if (pattern)
          s.renamePattern = *pattern;
        else
          s.renameCopies = false;
      });
    });
  }
  presets->setMenu(menu);
  header->addWidget(presets);
  column->addLayout(header);

  // The bar gets a reader and a writer instead of a string, so it works on the template as it
  // stands in the settings, even after a preset or the palette changed it.
  bar_ =
      new NameBar([this] { return settings_.settings().renamePattern; },
                  [this](const QString& p) { settings_.changeSettings([&](AppSettings& s) { s.renamePattern = p; }); },
                  this);
  column->addWidget(bar_);
  column->addWidget(new TokenPalette(
      TokenPalette::fileTokens(),
      [this](const QString& token) {
        const QString p = RenameSegments::appending(token, settings_.settings().renamePattern);
        settings_.changeSettings([&](AppSettings& s) { s.renamePattern = p; });
      },
      this));

  example_ = exampleRow(this, &exampleFrom_, &exampleTo_);
  example_->setObjectName(QStringLiteral("example"));
  column->addWidget(example_);

  taken_ = new QWidget(this);
  auto* takenRow = new QHBoxLayout(taken_);
  takenRow->setContentsMargins(0, 0, 0, 0);
  takenRow->setSpacing(8);
  auto* mark = new QLabel(taken_);
  mark->setPixmap(Icons::pixmap(QStringLiteral("exclamationmark.circle"), 12, Theme::orange(), devicePixelRatioF()));
  takenText_ = label(QString(), 12, QFont::Normal, Theme::orange(), taken_);
  takenText_->setObjectName(QStringLiteral("takenNote"));
  takenButton_ = linkButton(QString(), 12, QFont::Normal, taken_);
  takenButton_->setObjectName(QStringLiteral("continueAfter"));
  connect(takenButton_, &QPushButton::clicked, this, [this] {
    // Read at the click, not when the note was drawn, since the list may have emptied in between
    // and the maximum of an empty list cannot be dereferenced. With 3, 12 and 7 taken, numbering
    // goes on at 13.
    const QList<int>& taken = intake_.renameTaken();
    if (taken.isEmpty()) return;
    const int last = *std::max_element(taken.cbegin(), taken.cend());
    settings_.changeSettings([&](AppSettings& s) { s.renameStart = last + 1; });
  });
  takenRow->addWidget(mark);
  takenRow->addWidget(takenText_);
  takenRow->addWidget(takenButton_);
  takenRow->addStretch(1);
  column->addWidget(taken_);

  optionsToggle_ = new QToolButton(this);
  optionsToggle_->setObjectName(QStringLiteral("optionsToggle"));
  optionsToggle_->setText(QStringLiteral("Options"));
  optionsToggle_->setFont(Theme::font(12));
  optionsToggle_->setCheckable(true);
  optionsToggle_->setAutoRaise(true);
  optionsToggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  optionsToggle_->setIconSize(QSize(10, 10));
  column->addWidget(optionsToggle_, 0, Qt::AlignLeft);
  options_ = new QWidget(this);
  auto* opts = new QVBoxLayout(options_);
  opts->setContentsMargins(0, 6, 0, 0);
  opts->setSpacing(8);
  auto* digitRow = new QHBoxLayout;
  digitRow->setSpacing(1);
  digitRow->addWidget(label(QStringLiteral("Chiffres du numéro"), 12, QFont::Normal, Theme::text(), options_));
  digitRow->addSpacing(8);
  digits_ = new QButtonGroup(options_);
  // The button id is the number of digits, and the text shows it: 1 gives "1", 3 gives "001".
  // `refresh` finds the button to check by the same id.
  for (int d = 1; d <= 4; ++d) {
    auto* b = new QPushButton(QString(d - 1, QLatin1Char('0')) + QLatin1Char('1'), options_);
    b->setCheckable(true);
    b->setFont(Theme::font(12));
    digits_->addButton(b, d);
    digitRow->addWidget(b);
  }
  digitRow->addStretch(1);
  // `idClicked` answers clicks, not `setChecked`, so checking a button in `refresh` does not write
  // the settings again.
  connect(digits_, &QButtonGroup::idClicked, this,
          [this](int d) { settings_.changeSettings([&](AppSettings& s) { s.renameDigits = d; }); });
  opts->addLayout(digitRow);
  auto* startRow = new QHBoxLayout;
  startRow->addWidget(label(QStringLiteral("Commencer à"), 12, QFont::Normal, Theme::text(), options_));
  start_ = new QLineEdit(options_);
  start_->setObjectName(QStringLiteral("renameStart"));
  start_->setFixedWidth(70);
  start_->setValidator(new QIntValidator(0, 999999999, start_));
  // `textEdited` is not sent for `setText`, so `refresh` can fill the field without a write. An
  // emptied field does not parse, and the previous start number stays.
  connect(start_, &QLineEdit::textEdited, this, [this](const QString& t) {
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    if (ok) settings_.changeSettings([&](AppSettings& s) { s.renameStart = n; });
  });
  startRow->addWidget(start_);
  startRow->addStretch(1);
  opts->addLayout(startRow);
  moreExamples_ = new QVBoxLayout;
  opts->addLayout(moreExamples_);
  opts->addWidget(wrappingLabel(QStringLiteral("Les fichiers jumeaux (XML, JPG d'un RAW) gardent le même nom. La carte "
                                               "n'est jamais renommée."),
                                11, QFont::Normal, Theme::secondary(), options_));
  column->addWidget(options_);
  // The open state lives in the button alone; `refresh` reads it to show the options and pick the
  // chevron.
  connect(optionsToggle_, &QToolButton::toggled, this, [this] { refresh(); });

  connect(&settings_, &SettingsModel::settingsChanged, this, &RenameEditor::refresh);
  connect(&cards_, &CardsModel::cardChanged, this, &RenameEditor::refresh);
  connect(&cards_, &CardsModel::cameraNameChanged, this, &RenameEditor::refresh);
  connect(&services_, &ImportScreenServices::changed, this, &RenameEditor::refresh);
  // Comes last because `refresh` touches the widgets built above, and a settings change made here
  // may already call it. The camera's template goes first so that the first drawing shows it.
  applyCameraTemplate();
  refresh();
}

// The highest number is searched for, so the list needs no order. Noun and verb follow the count:
// one entry gives "1 fichier du même nom existe déjà", two or more take the plural.
std::optional<QString> RenameEditor::takenNote(const QList<int>& taken, qint64 digits) {
  if (taken.isEmpty()) return std::nullopt;
  const qsizetype n = taken.size();
  const QString f = RenameSegments::number(*std::max_element(taken.cbegin(), taken.cend()), digits);
  return QString::number(n) + QStringLiteral(" fichier") + (n >= 2 ? QStringLiteral("s") : QString()) +
         QStringLiteral(" du même nom existe") + (n >= 2 ? QStringLiteral("nt") : QString()) +
         QStringLiteral(" déjà (jusqu'à ") + f + QStringLiteral(").");
}

// Showing the panel brings back the template remembered for the camera, even if the camera is the
// same as before and the template was changed elsewhere meanwhile.
void RenameEditor::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  applyCameraTemplate();
}

// Puts the template remembered for the current camera into the settings. A camera without one
// keeps the template in use, and an equal template causes no write.
void RenameEditor::applyCameraTemplate() {
  const QString camera = cards_.cameraName();
  // Noted before the early return, so a camera without a remembered template also counts as seen
  // and `followTemplate` does not come back to it at each refresh.
  lastCamera_ = camera;
  const auto it = settings_.settings().renamePatternByCamera.constFind(camera);
  if (it == settings_.settings().renamePatternByCamera.cend() || *it == settings_.settings().renamePattern) return;
  const QString& pattern = *it;
  settings_.changeSettings([&](AppSettings& s) { s.renamePattern = pattern; });
}

void RenameEditor::followTemplate() {
  // A new template starts numbering at 1 again and is remembered for the camera.
  const AppSettings& s = settings_.settings();
  // The camera comes before the pattern is read: its own template must be in place, or the
  // previous camera's would be compared below.
  if (lastCamera_ != cards_.cameraName()) applyCameraTemplate();
  const QString pattern = settings_.settings().renamePattern;
  // On the first run `lastPattern_` is empty, so the template found at start is merely noted and
  // the stored start number survives. Going later from "{date}_{n}" to "{camera}_{n}" sets the
  // start to 1 and stores the new template under the camera's name.
  if (lastPattern_ && *lastPattern_ != pattern) {
    lastPattern_ = pattern;
    const QString camera = cards_.cameraName();
    settings_.changeSettings([&](AppSettings& w) {
      w.renameStart = 1;
      // With no camera name there is no key to remember the template under.
      if (!camera.isEmpty()) w.renamePatternByCamera[camera] = pattern;
    });
  }
  lastPattern_ = pattern;
  (void)s;
}

void RenameEditor::refresh() {
  // `followTemplate` can change the settings, whose signal leads back here. The nested call
  // returns at once, and the outer one goes on to draw the final values.
  if (writing_) return;
  writing_ = true;
  followTemplate();
  writing_ = false;
  const AppSettings& s = settings_.settings();
  bar_->refresh();
  const std::optional<DetectedCard>& card = cards_.card();
  const QList<std::pair<QString, QString>> pairs = examples(card ? services_.plan(*card) : std::nullopt);
  setShown(example_, !pairs.isEmpty());
  if (!pairs.isEmpty()) {
    setText(exampleFrom_, pairs[0].first);
    setText(exampleTo_, pairs[0].second);
  }
  // With renaming off, taken numbers do not matter and the note stays hidden.
  const std::optional<QString> note = s.renameCopies ? takenNote(intake_.renameTaken(), s.renameDigits) : std::nullopt;
  setShown(taken_, note.has_value());
  if (note) {
    setText(takenText_, *note);
    // Not empty here: `takenNote` gives a text only for a list with entries, so the maximum
    // exists.
    const QList<int>& t = intake_.renameTaken();
    takenButton_->setText(QStringLiteral("Continuer après ") +
                          RenameSegments::number(*std::max_element(t.cbegin(), t.cend()), s.renameDigits));
  }
  const bool open = optionsToggle_->isChecked();
  optionsToggle_->setIcon(
      Icons::icon(open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), Theme::secondary()));
  setShown(options_, open);
  // A stored digit count outside 1 to 4 checks the nearest button, 0 the first and 7 the last; the
  // setting itself is not altered.
  if (QAbstractButton* b = digits_->button(int(std::clamp<qint64>(s.renameDigits, 1, 4)))) b->setChecked(true);
  // While the user types, the field is left alone, or "007" would turn into "7" under the cursor.
  if (!start_->hasFocus()) start_->setText(QString::number(s.renameStart));
  while (QLayoutItem* item = moreExamples_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // `deleteLater` waits for the event loop, so the old row is hidden at once to keep it from
      // showing beside the new ones. Deleting the layout item does not delete its widget.
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  // The first pair is already in `example_` above, which leaves two rows at most here.
  for (qsizetype i = 1; i < pairs.size(); ++i) {
    QLabel *from, *to;
    QWidget* row = exampleRow(options_, &from, &to);
    from->setText(pairs[i].first);
    to->setText(pairs[i].second);
    moreExamples_->addWidget(row);
  }
}

FolderNameEditor::FolderNameEditor(SettingsModel& settings, CardsModel& cards, CardIntakeController& intake,
                                   ImportScreenServices& services, QWidget* parent)
    : QWidget(parent), settings_(settings), cards_(cards), intake_(intake), services_(services) {
  setObjectName(QStringLiteral("folderNameEditor"));
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(boxStyle(objectName()));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(8);
  QLabel* title = label(QStringLiteral("Nom du dossier"), 13, QFont::DemiBold, Theme::text(), this);
  aide(title, QStringLiteral("folderBar"));
  column->addWidget(title);
  // Shared by the bar and the palette, so both ways of editing pass through `folderRules`. Each
  // callback holds its own copy, which outlives the constructor.
  auto write = [this](const QString& name) { intake_.setSubfolderName(folderRules(name)); };
  bar_ = new NameBar([this] { return intake_.subfolderName(); }, write, this);
  column->addWidget(bar_);
  column->addWidget(new TokenPalette(
      {QStringLiteral("{date}"), QStringLiteral("{camera}"), QStringLiteral("{cadreur}")},
      [this, write](const QString& token) { write(RenameSegments::appending(token, intake_.subfolderName())); }, this));
  example_ = new SymbolLabel(QStringLiteral("folder"), QString(), 12, QFont::Normal, Theme::accent(), false, this);
  example_->setObjectName(QStringLiteral("folderExample"));
  column->addWidget(example_);
  connect(&settings_, &SettingsModel::settingsChanged, this, &FolderNameEditor::refresh);
  connect(&cards_, &CardsModel::cardChanged, this, &FolderNameEditor::refresh);
  connect(&cards_, &CardsModel::selectedProjectChanged, this, &FolderNameEditor::refresh);
  connect(&services_, &ImportScreenServices::changed, this, &FolderNameEditor::refresh);
  refresh();
}

// Control characters go first, then outer spaces, then leading dots, so a dot behind a space is
// found too: " ..Rush " becomes "Rush". Dots further in stay, and "..." ends up empty.
QString FolderNameEditor::folderRules(const QString& name) {
  QString out;
  for (QChar c : name)
    if (c.category() != QChar::Other_Control) out.append(c);
  out = out.trimmed();
  while (out.startsWith(QLatin1Char('.'))) out.remove(0, 1);
  return out;
}

// The example is the folder part of the target of one video or photo: "Projet/Carte/A.MP4" shows
// "Projet/Carte". Without a card, a plan or such a copy, it stays unset and the line is hidden.
void FolderNameEditor::refresh() {
  bar_->refresh();
  std::optional<QString> example;
  if (const std::optional<DetectedCard>& card = cards_.card())
    if (const std::optional<IngestPlan> plan = services_.plan(*card))
      if (const PlannedCopy* c =
              card->shownCopy(*plan, [](MediaKind k) { return k == MediaKind::video || k == MediaKind::photo; }))
        example = c->relativeTarget.section(QLatin1Char('/'), 0, -2);
  setShown(example_, example.has_value());
  if (example) example_->setText(*example);
}
