/*
 * Builds a paged dialog from a fixed list of French pages and walks the user through it. The
 * constructor takes the whole list or the part that pagesFor() keeps, and makes one stacked widget
 * per page, so index i in pages_ and in stack_ is the same page. After that setPage() alone moves
 * the tour and keeps the counter, the buttons and the focus in step with page_. Skipping, the last
 * button and Escape all end in finish(), which stores the "seen" setting, rewinds and closes.
 */
#include "app/screens/shell/welcome_tour.h"

#include "app/screens/shell/icons.h"
#include "app/screens/shell/theme.h"
#include "app/screens/shell/theme_sheets.h"
#include "app/state/settings_writer.h"
#include "common/edition.h"
#include "common/platform_words.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QVBoxLayout>

// The list is built by the lambda on the first call and shared by reference afterwards, so its
// platform wording and edition name are settled once. In lineScreens the keys are positions in
// that page's lines: inserting or moving a line means renumbering them.
const QList<WelcomeTour::Page>& WelcomeTour::pages() {
  static const QList<Page> list = [] {
    QList<Page> raw = {
        {"sdcard.fill"_sym,
         QStringLiteral("Bienvenue dans ") + Edition::name,
         {QStringLiteral(
              "Vantel copie tes cartes et relit chaque fichier pour être sûr qu'il est identique à l'original."),
          QStringLiteral("Il se souvient de tout ce qu'il y a sur tes disques, même débranchés."),
          QStringLiteral("Il n'efface jamais rien : ni sur tes cartes, ni sur tes disques."),
          QStringLiteral("Le bouton « Aide » en bas à droite allume le mode aide : survole un bouton pour savoir à "
                         "quoi il sert.")}},
        {"externaldrive.fill"_sym,
         QStringLiteral("Tes disques"),
         {QStringLiteral("Travail : le disque sur lequel tu montes. Sauvegarde : la deuxième copie de chaque carte."),
          QStringLiteral("Archive : les projets terminés, rangés par année ou par saison."),
          QStringLiteral(
              "Pour donner un rôle à un disque : clic droit sur lui dans la barre de gauche, ou dans Réglages."),
          QStringLiteral(
              "Pour le retirer, clique sur ⏏ à côté de son nom : Vantel arrête de le lire, puis l'éjecte.")}},
        {"checkmark.circle.fill"_sym,
         QStringLiteral("Importer une carte"),
         {QStringLiteral(
              "Branche la carte, choisis le projet, clique Importer. Tu peux aussi ne choisir que certains plans."),
          QStringLiteral("Vert « Formatable » : chaque fichier est vérifié, tu peux formater la carte."),
          QStringLiteral(
              "Orange : la copie n'est pas finie. Rouge : il manque quelque chose, le message dit quoi faire."),
          QStringLiteral("Une carte rebranchée ne montre que ses nouveaux plans. Un fichier remplacé va dans "
                         "_SUPPRIMES, jamais effacé.")}},
        {"film.fill"_sym,
         QStringLiteral("Après l'import"),
         {QStringLiteral("DaVinci Resolve reçoit les plans tout seul : un chutier par dossier, avec les mots-clés."),
          QStringLiteral("Les photos vont dans ") + QStringLiteral("Capture One ou Lightroom Classic") + u'.',
          QStringLiteral(
              "Premiere Pro (au choix, dans Réglages › Montage) : un fichier à importer, rangé comme le disque."),
          QStringLiteral("Si tu le choisis, Vantel lance aussi les versions légères (proxys) pour monter plus vite.")}},
        {"magnifyingglass"_sym,
         QStringLiteral("Retrouver un rush"),
         {QStringLiteral(
              "« Rechercher » trouve un plan par son nom, son projet, sa caméra, un mot-clé ou ce qu'on y voit."),
          QStringLiteral(
              "Vantel décrit lui-même chaque plan (« plage, coucher de soleil »), sans rien envoyer sur Internet."),
          QStringLiteral("Disque débranché : tu vois quand même la vignette, et Vantel te dit quel disque brancher."),
          QStringLiteral(
              "« Sauvegardes » montre chaque projet en vert (sur deux disques) ou en orange (une seule copie).")},
         std::nullopt,
         {{0, Screen::library}, {3, Screen::backups}}},
        {"bolt.fill"_sym,
         PlatformWords::apply(QStringLiteral("Tournage et plusieurs Mac")),
         {QStringLiteral(
              "Pour un événement : « Tournage » dans la barre de gauche. L'ordinateur central suit toutes les cartes."),
          QStringLiteral(
              "Chaque poste de montage n'a besoin que de son disque : l'ordinateur central en fait la copie."),
          PlatformWords::apply(QStringLiteral("Le suivi s'affiche aussi sur un iPhone, avec un QR code.")),
          QStringLiteral("Pendant un tournage, tout passe par le réseau local. Rien ne part sur Internet.")},
         Screen::event},
        {"person.2.fill"_sym,
         QStringLiteral("Bibliothèque partagée"),
         {PlatformWords::apply(QStringLiteral(
              "Avec ton équipe, chaque Mac voit les fichiers des autres : noms, mots-clés et vignettes.")),
          QStringLiteral("Les vidéos ne voyagent jamais, et tout est chiffré : même le serveur ne peut rien lire."),
          QStringLiteral("Au bureau, tout passe par le réseau. De l'extérieur : Tailscale ou ton propre serveur."),
          QStringLiteral("Pour commencer : Réglages › Bibliothèque partagée.")}},
    };
    // Titles and lines all pass through the platform wording here, so a new page can be written as
    // plain text above without its own call.
    for (Page& p : raw) {
      p.title = PlatformWords::apply(p.title);
      for (QString& l : p.lines) l = PlatformWords::apply(l);
    }
    return raw;
  }();
  return list;
}

// Pages without a screen are kept whatever is offered. Six of the seven have none, so even an
// empty set gives six pages and setPage() has a valid range to clamp to.
QList<WelcomeTour::Page> WelcomeTour::pagesFor(const QSet<Screen>& offered) {
  QList<Page> kept;
  for (const Page& p : pages()) {
    if (p.screen && !offered.contains(*p.screen)) continue;
    Page shown = p;
    shown.lines.clear();
    shown.lineScreens.clear();
    for (int i = 0; i < p.lines.size(); ++i)
      if (!p.lineScreens.contains(i) || offered.contains(p.lineScreens.value(i))) shown.lines << p.lines[i];
    kept << shown;
  }
  return kept;
}

WelcomeTour::WelcomeTour(std::function<void()> openSettings, QWidget* parent, std::optional<QSet<Screen>> offered)
    : QDialog(parent), openSettings_(std::move(openSettings)), pages_(offered ? pagesFor(*offered) : pages()) {
  setWindowTitle(QStringLiteral("Visite guidée"));
  // The text gets 580 pixels, and the 32-pixel margins on the left and right add 64.
  setFixedWidth(580 + 64);
  setAutoFillBackground(true);
  QPalette bgPalette = palette();
  bgPalette.setColor(QPalette::Window, Theme::bg());
  setPalette(bgPalette);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(32, 32, 32, 32);
  column->setSpacing(18);

  auto* header = new QHBoxLayout;
  counter_ = Theme::label(QString(), {.size = 12, .colour = Theme::secondary(), .wrap = true, .plain = true}, this);
  // Wrapping is turned off again so that "1 / 7" stays on one line beside the stretch.
  counter_->setWordWrap(false);
  header->addWidget(counter_);
  header->addStretch(1);
  skip_ = new QPushButton(QStringLiteral("Passer"), this);
  skip_->setFlat(true);
  // An auto-default button becomes the dialog's default when it gets the focus; switching that off
  // here and on the other side buttons leaves Enter to next_.
  skip_->setAutoDefault(false);
  skip_->setStyleSheet(Theme::textButtonSheet(Theme::accent()));
  header->addWidget(skip_);
  column->addLayout(header);

  // Every page in one stack: the card keeps the height of its largest page.
  stack_ = new QStackedWidget(this);
  // The loop runs over pages_, not pages(), so the stack holds exactly the pages that the counter
  // and the buttons count.
  const QList<Page>& list = pages_;
  for (const Page& p : list) {
    auto* page = new QWidget(stack_);
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(18);
    auto* icon = new QLabel(page);
    icon->setFixedHeight(48);
    // The pixmap is drawn for the pixel ratio the dialog has while it is being built.
    icon->setPixmap(Icons::pixmap(p.icon, 40, Theme::accent(), devicePixelRatioF()));
    v->addWidget(icon);
    v->addWidget(Theme::label(p.title, {.size = 26, .weight = QFont::Bold, .wrap = true, .plain = true}, page));
    auto* lines = new QVBoxLayout;
    lines->setSpacing(10);
    for (const QString& line : p.lines) {
      auto* row = new QHBoxLayout;
      row->setSpacing(8);
      row->addWidget(Theme::label(QStringLiteral("•"),
                                  {.size = 14, .colour = Theme::secondary(), .wrap = true, .plain = true}, page),
                     0, Qt::AlignTop);
      row->addWidget(Theme::label(line, {.size = 14, .wrap = true, .plain = true}, page), 1);
      lines->addLayout(row);
    }
    v->addLayout(lines);
    // The disks page is recognised by its icon and not by its index, which filtering can shift. A
    // page list without that icon would leave chooseDisks_ null.
    if (p.icon == "externaldrive.fill"_sym) {
      chooseDisks_ = new QPushButton(QStringLiteral("Choisir mes disques maintenant…"), page);
      chooseDisks_->setAutoDefault(false);
      v->addWidget(chooseDisks_, 0, Qt::AlignLeft);
      connect(chooseDisks_, &QPushButton::clicked, this, [this] {
        // The tab is handed to the settings writer before the window is asked for, because the
        // settings window opens on the stored tab. The tour stays open meanwhile, and an empty
        // callback is skipped.
        SettingsWriter::setInBackground(QLatin1String(settingsTabKey), QStringLiteral("disques"));
        if (openSettings_) openSettings_();
      });
    }
    v->addStretch(1);
    stack_->addWidget(page);
  }
  column->addWidget(stack_);

  auto* footer = new QHBoxLayout;
  previous_ = new QPushButton(QStringLiteral("Précédent"), this);
  previous_->setAutoDefault(false);
  // It is made without a text because setPage() chooses the label for each page.
  next_ = new QPushButton(this);
  next_->setDefault(true);
  next_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 6px; padding: 7px 18px; "
                                      "font-weight: 600; }")
                           .arg(Theme::accent().name(), Theme::bg().name()));
  for (QPushButton* b : {previous_, next_}) b->setMinimumHeight(32);
  footer->addWidget(previous_);
  footer->addStretch(1);
  footer->addWidget(next_);
  column->addLayout(footer);
  column->addWidget(Theme::label(QStringLiteral("Pour la revoir : menu Aide › Revoir la visite guidée."),
                                 {.size = 11, .colour = Theme::secondary(), .wrap = true, .plain = true}, this));

  connect(skip_, &QPushButton::clicked, this, &WelcomeTour::finish);
  connect(previous_, &QPushButton::clicked, this, [this] { setPage(page_ - 1); });
  connect(next_, &QPushButton::clicked, this, [this] {
    // With seven pages, pages 0 to 5 move on and page 6 ends the tour.
    if (page_ < int(pages_.size()) - 1)
      setPage(page_ + 1);
    else
      finish();
  });
  // Tab goes from next_ back to previous_, the reverse of their order on screen, as next_ holds
  // the focus on each page.
  setTabOrder(next_, previous_);
  // This comes last because setPage() uses the stack, the counter and both footer buttons.
  setPage(0);
}

QWidget* WelcomeTour::pageView(int index) const { return stack_->widget(index); }

void WelcomeTour::setPage(int page) {
  // Out-of-range requests are clamped: with seven pages, setPage(7) gives page_ 6, the counter "7
  // / 7" and the closing label on next_.
  page_ = qBound(0, page, int(pages_.size()) - 1);
  stack_->setCurrentIndex(page_);
  counter_->setText(QStringLiteral("%1 / %2").arg(page_ + 1).arg(pages_.size()));
  previous_->setVisible(page_ >= 1);
  next_->setText(page_ < int(pages_.size()) - 1 ? QStringLiteral("Suivant") : QStringLiteral("C'est parti"));
  // The focus returns to next_ on each change, also when previous_ had it and has just been hidden
  // on the first page.
  next_->setFocus();
}

// The rewind to page 0 lets the same dialog be shown again from its start. closed is emitted after
// done(), so its receivers find the dialog already hidden. The result is Accepted even for a
// skipped tour, so it can't tell how the tour ended.
void WelcomeTour::finish() {
  SettingsWriter::setInBackground(QLatin1String(tourSeenKey), true);
  setPage(0);
  done(QDialog::Accepted);
  emit closed();
}

// Escape ends the tour like "Passer".
void WelcomeTour::reject() { finish(); }
