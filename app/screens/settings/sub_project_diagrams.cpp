/*
 * Draws the pictures that explain how a project and its sub-projects are laid out, both on this
 * computer and in Resolve. SubProjectTree shows either one widget row per sub-project or a single
 * painted example, and its setContent decides which of the two is visible. DaVinciLayoutCards
 * builds a LibraryFrame of MiniProject widgets for each of its two SchemaCards and turns their
 * clicks into the chosen signal. Both setContent methods compare the new content with what they
 * drew last and rebuild widgets on a difference, so they can be called on each settings change.
 * Widgets pass to their new parent as they are nested, and replaced ones are deleted at once.
 */
#include "app/screens/settings/sub_project_diagrams.h"

#include "app/screens/shell/icons.h"
#include "app/screens/shell/theme.h"
#include "common/platform_words.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The parent must not be null, because the picture is rendered at its device pixel ratio. The
// label is 2 pixels larger than the symbol each way: a 15 pixel symbol sits centred in a 17 pixel
// label.
QLabel* symbol(const QString& name, int size, const QColor& colour, QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setPixmap(Icons::pixmap(name, size, colour, parent->devicePixelRatioF()));
  l->setFixedSize(size + 2, size + 2);
  l->setAlignment(Qt::AlignCenter);
  return l;
}

// Project and sub-project names are free text. Without the plain text format, QLabel would guess
// the format and could render a name holding tags as rich text.
QLabel* plainLabel(const QString& t, const QFont& font, const QColor& colour, QWidget* parent) {
  auto* l = new QLabel(t, parent);
  l->setTextFormat(Qt::PlainText);
  l->setFont(font);
  Theme::setColour(l, colour);
  return l;
}

// The small diagram of a card: the first three sub-projects at most.
constexpr qsizetype kShownSubs = 3;

}  // namespace

// The example sub-projects drawn as one picture in a dashed frame tagged "Exemple": no row a reader could take for
// a sub-project of the project, and one name for the screen reader.
class SubProjectExample : public QWidget {
 public:
  explicit SubProjectExample(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("subProjectExample"));
    // The fixed vertical policy makes the layout give exactly the height of sizeHint, which the
    // line positions in paintEvent rely on.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  // The number of names decides the height, hence updateGeometry. The repaint is asked for
  // separately, since new names or marks may leave the size as it was.
  void set(const QString& project, const QStringList& subs, const QSet<QString>& checked) {
    project_ = project;
    subs_ = subs;
    checked_ = checked;
    setAccessibleName(QStringLiteral("Exemple : ") + project + QStringLiteral(" et ses sous-projets ") +
                      subs.join(QStringLiteral(", ")));
    updateGeometry();
    update();
  }
  // One line for the project plus one per sub-project, between the two margins: with two
  // sub-projects, 10 + 24 × 3 + 10 = 92.
  QSize sizeHint() const override { return {320, kTop + kLine * int(subs_.size() + 1) + kPad}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Theme::border(), 1, Qt::DashLine));
    // The half pixel inset centres the one pixel pen inside the widget, so that the edge of the
    // frame is not cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const qreal dpr = devicePixelRatioF();
    const QString tag = QStringLiteral("Exemple");
    p.setFont(Theme::font(11, QFont::DemiBold));
    p.setPen(Theme::secondary());
    const QFontMetrics tagMetrics(p.font());
    // drawText takes the baseline and not the top of the text, so the ascent is added to the
    // margin. Subtracting the width of the tag sets it against the right edge.
    p.drawText(QPoint(width() - kPad - tagMetrics.horizontalAdvance(tag), kPad + tagMetrics.ascent()), tag);
    int y = kTop;
    // Draws on the line that starts at y and returns the x just after the text, from which the
    // caller places the next item. y is captured by reference, so the lambda follows the loop
    // below. With an ascent of 12 and a descent of 4, the baseline is (24 + 12 - 4) / 2 = 16 below
    // the top of the line, and the text spans 4 to 20 of its 24 pixels.
    const auto text = [&](int x, const QString& t, const QFont& font, const QColor& colour) {
      p.setFont(font);
      p.setPen(colour);
      const QFontMetrics m(font);
      p.drawText(QPoint(x, y + (kLine + m.ascent() - m.descent()) / 2), t);
      return x + m.horizontalAdvance(t);
    };
    p.drawPixmap(kPad, y + (kLine - 15) / 2, Icons::pixmap(QStringLiteral("folder.fill"), 15, Theme::secondary(), dpr));
    text(kPad + 21, project_, Theme::font(13, QFont::DemiBold), Theme::secondary());
    const QString here = PlatformWords::apply(QStringLiteral("sur ce Mac"));
    for (const QString& name : subs_) {
      // Moved down before drawing, because the project itself takes the first line.
      y += kLine;
      const bool on = checked_.contains(name);
      int x = text(kPad + 12, QStringLiteral("└"), Theme::font(13), Theme::secondary()) + 6;
      p.drawPixmap(x, y + (kLine - 14) / 2, Icons::pixmap(QStringLiteral("folder"), 14, Theme::secondary(), dpr));
      x = text(x + 20, name, Theme::font(13), Theme::secondary()) + 10;
      p.drawPixmap(x, y + (kLine - 11) / 2,
                   Icons::pixmap(on ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), 11,
                                 Theme::secondary(), dpr));
      // The marks follow the text here instead of aligning at the edge, and stay in the secondary
      // colour even when checked, unlike the green marks of the real rows.
      text(x + 17, on ? here : QStringLiteral("pas ici"), Theme::font(11), Theme::secondary());
    }
  }

 private:
  static constexpr int kPad = 10;
  static constexpr int kTop = 10;
  static constexpr int kLine = 24;
  QString project_;
  QStringList subs_;
  QSet<QString> checked_;
};

// The project line and the example are built once and live as long as the tree; setContent shows
// one or the other. The rows of sub-projects are added below them later.
SubProjectTree::SubProjectTree(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("subProjectTree"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 4, 0, 4);
  column_->setSpacing(7);
  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  top->addWidget(symbol(QStringLiteral("folder.fill"), 15, Theme::accent(), this));
  project_ = plainLabel(QString(), Theme::font(13, QFont::DemiBold), Theme::accent(), this);
  top->addWidget(project_);
  top->addStretch(1);
  top_ = new QWidget(this);
  top->setContentsMargins(0, 0, 0, 0);
  top_->setLayout(top);
  column_->addWidget(top_);
  example_ = new SubProjectExample(this);
  // An explicit hide keeps the example out of sight when the tree is shown, and makes isExample
  // false from the start.
  example_->hide();
  column_->addWidget(example_);
}

// isVisibleTo answers for the example's own state, so the result is right even while the tree or
// its page is not on screen.
bool SubProjectTree::isExample() const { return example_->isVisibleTo(this); }

QString SubProjectTree::project() const { return project_->text(); }

QStringList SubProjectTree::lines() const { return lines_; }

// The lines serve as the key of what is shown: a sub-project that goes from checked to unchecked
// changes its line from the "sur ce Mac" wording to "pas ici", which rebuilds the rows. A first
// call with no sub-project and no example returns early, with the project line alone showing.
void SubProjectTree::setContent(const QString& project, const QStringList& subs, const QSet<QString>& checked,
                                bool example) {
  project_->setText(project);
  const QString here = PlatformWords::apply(QStringLiteral("sur ce Mac"));
  QStringList lines;
  for (const QString& name : subs)
    lines << name + QStringLiteral(" · ") + (checked.contains(name) ? here : QStringLiteral("pas ici"));
  // Done before the early return, because the lines do not hold the project's name: a new name
  // with the same sub-projects must still reach the picture.
  if (example) example_->set(project, subs, checked);
  // isExample still tells the former mode here, as visibility changes further down. Going from the
  // example to real rows with equal lines therefore rebuilds.
  if (lines == lines_ && example == isExample()) return;
  lines_ = lines;
  // Deleting a row also takes it out of the column and deletes its labels. The list is then
  // cleared, so that no pointer to a deleted row remains.
  for (QWidget* row : rows_) delete row;
  rows_.clear();
  top_->setVisible(!example);
  example_->setVisible(example);
  // The example has no rows of its own, but its lines are already stored, so lines() reports them
  // too.
  if (example) return;
  for (const QString& name : subs) {
    const bool on = checked.contains(name);
    auto* row = new QWidget(this);
    auto* r = new QHBoxLayout(row);
    r->setContentsMargins(6, 0, 0, 0);
    r->setSpacing(8);
    r->addWidget(plainLabel(QStringLiteral("└"), Theme::font(13), Theme::secondary(), row));
    r->addWidget(symbol(QStringLiteral("folder"), 14, Theme::secondary(), row));
    r->addWidget(plainLabel(name, Theme::font(13), Theme::text(), row));
    // The mark stands at the trailing edge, so that the marks of every line align.
    r->addStretch(1);
    auto* status = new QHBoxLayout;
    status->setSpacing(4);
    status->addWidget(symbol(on ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), 11,
                             on ? Theme::green() : Theme::secondary(), row));
    QLabel* mark = plainLabel(on ? here : QStringLiteral("pas ici"), Theme::font(11),
                              on ? Theme::green() : Theme::secondary(), row);
    mark->setObjectName(QStringLiteral("subProjectMark"));
    status->addWidget(mark);
    r->addLayout(status);
    column_->addWidget(row);
    rows_.append(row);
  }
}

namespace {

// A symbol and a text on one line, both in the one colour.
QWidget* labelled(const QString& symbolName, int size, const QString& text, const QFont& font, const QColor& colour,
                  QWidget* parent) {
  // The symbol and the label are children of the row, so they go with it.
  auto* row = new QWidget(parent);
  auto* r = new QHBoxLayout(row);
  r->setContentsMargins(0, 0, 0, 0);
  r->setSpacing(3);
  r->addWidget(symbol(symbolName, size, colour, row));
  r->addWidget(plainLabel(text, font, colour, row));
  r->addStretch(1);
  return row;
}

}  // namespace

// The labels are built once from the arguments. To show another name or other bins, the owner
// replaces the whole widget, as DaVinciLayoutCards does.
MiniProject::MiniProject(const QString& name, const QStringList& bins, QWidget* parent)
    : QWidget(parent), name_(name), bins_(bins) {
  setObjectName(QStringLiteral("miniProject"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(6, 6, 6, 6);
  column->setSpacing(3);
  column->addWidget(labelled(QStringLiteral("film"), 10, name, Theme::font(10, QFont::DemiBold), Theme::text(), this));
  for (const QString& bin : bins)
    column->addWidget(labelled(QStringLiteral("folder.fill"), 9, bin, Theme::font(9), Theme::secondary(), this));
}

void MiniProject::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 6, 6);
  p.fillPath(shape, Theme::field());
}

// The content must not be null. The frame becomes its parent and so deletes it along with itself;
// content() stays valid as long as nobody deletes the content separately.
LibraryFrame::LibraryFrame(QWidget* content, QWidget* parent) : QWidget(parent), content_(content) {
  setObjectName(QStringLiteral("libraryFrame"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(6, 6, 6, 6);
  column->setSpacing(4);
  column->addWidget(labelled(QStringLiteral("books.vertical"), 9, QStringLiteral("Bibliothèque"),
                             Theme::font(9, QFont::Medium), Theme::secondary(), this));
  content_->setParent(this);
  column->addWidget(content_);
  column->addStretch(1);
}

void LibraryFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor colour = Theme::secondary();
  colour.setAlphaF(0.5f);
  QPen pen(colour, 1);
  // The pattern counts in pen widths: with a pen of 1, three pixels drawn and three left blank.
  pen.setDashPattern({3, 3});
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

// The button's own text is set but paintEvent does not draw it; the labels show the title and the
// line.
SchemaCard::SchemaCard(const QString& title, const QString& line, QWidget* parent) : QAbstractButton(parent) {
  setText(title);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(title);
  setAccessibleDescription(line);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(10);
  auto* box = new QWidget(this);
  // Schemas shorter than 92 pixels all leave the title at the same height, and so does a card with
  // no schema yet.
  box->setMinimumHeight(92);
  schemaBox_ = new QVBoxLayout(box);
  schemaBox_->setContentsMargins(0, 0, 0, 0);
  column->addWidget(box);
  title_ = plainLabel(title, Theme::font(13, QFont::DemiBold), Theme::text(), this);
  line_ = plainLabel(line, Theme::font(11), Theme::secondary(), this);
  line_->setWordWrap(true);
  column->addWidget(title_);
  column->addWidget(line_);
  column->addStretch(1);
  // The whole card answers the click, its schema and texts included.
  for (QWidget* w : {box, static_cast<QWidget*>(title_), static_cast<QWidget*>(line_)})
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The card owns the schema it is given. The former one is deleted first, so the argument must be
// another widget; null leaves the box empty.
void SchemaCard::setSchema(QWidget* schema) {
  if (schema_) {
    schemaBox_->removeWidget(schema_);
    delete schema_;
  }
  schema_ = schema;
  if (!schema_) return;
  schema_->setParent(schemaBox_->parentWidget());
  schema_->setAttribute(Qt::WA_TransparentForMouseEvents);
  schemaBox_->addWidget(schema_);
}

void SchemaCard::setSelected(bool on) {
  if (on == selected_) return;
  selected_ = on;
  Theme::setColour(title_, on ? Theme::accent() : Theme::text());
  update();
}

// One width for every card, so that cards side by side share the row evenly whatever their schemas hold.
QSize SchemaCard::sizeHint() const { return {200, layout()->sizeHint().height()}; }

QSize SchemaCard::minimumSizeHint() const { return layout()->minimumSize(); }

void SchemaCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The inset is half the pen width, 1 for the selected pen of 2 and 0.5 for the pen of 1, so the
  // whole stroke stays inside the widget.
  const qreal inset = selected_ ? 1 : 0.5;
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 12, 12);
  p.fillPath(shape, Theme::tile());
  p.setPen(QPen(selected_ ? Theme::accent() : Theme::border(), selected_ ? 2 : 1));
  p.drawPath(shape);
}

// A click emits the layout but selects nothing here. The selection moves when the owner calls
// setContent with the new current layout.
DaVinciLayoutCards::DaVinciLayoutCards(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 4, 0, 4);
  row->setSpacing(12);
  shared_ = new SchemaCard(QStringLiteral("Un seul projet partagé"),
                           QStringLiteral("Tout le tournage dans un projet, un chutier par sous-projet."), this);
  shared_->setObjectName(QStringLiteral("layoutShared"));
  perSub_ = new SchemaCard(QStringLiteral("Un projet par sous-projet"),
                           QStringLiteral("Un projet chacun, dans la même bibliothèque : chacun ouvre ceux des "
                                          "autres."),
                           this);
  perSub_->setObjectName(QStringLiteral("layoutPerSubProject"));
  // Equal stretch shares the width in two; the top alignment lets each card keep its own height.
  row->addWidget(shared_, 1, Qt::AlignTop);
  row->addWidget(perSub_, 1, Qt::AlignTop);
  connect(shared_, &QAbstractButton::clicked, this, [this] { emit chosen(ResolveLayout::shared); });
  connect(perSub_, &QAbstractButton::clicked, this, [this] { emit chosen(ResolveLayout::perSubProject); });
}

void DaVinciLayoutCards::setContent(const QString& project, const QStringList& subs, ResolveLayout current) {
  const QStringList shown = subs.mid(0, kShownSubs);
  // The comparison uses the shortened list, so a fourth sub-project, which would not be drawn,
  // rebuilds nothing.
  if (!drawn_ || drawn_->first != project || drawn_->second != shown) {
    drawn_ = std::pair(project, shown);
    // The shared layout: one project whose bins are the sub-projects.
    shared_->setSchema(new LibraryFrame(new MiniProject(project, shown)));
    // The other layout: one small project per sub-project, side by side in the same library frame.
    auto* projects = new QWidget;
    auto* line = new QHBoxLayout(projects);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    for (const QString& sub : shown)
      line->addWidget(new MiniProject(sub, {QStringLiteral("Vantel")}), 1, Qt::AlignVCenter);
    perSub_->setSchema(new LibraryFrame(projects));
  }
  // Outside the condition above, since the stored layout can change while the names stay the same.
  shared_->setSelected(current == ResolveLayout::shared);
  perSub_->setSelected(current == ResolveLayout::perSubProject);
}
