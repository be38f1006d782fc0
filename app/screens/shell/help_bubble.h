#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QWidget;

// The help of one control. While help mode is on and the control has a text, a question-mark badge sits on
// its top-right corner; hovering the control, or clicking the badge, opens a 280-pixel bubble under it with
// the title (bold) and the text. Outside help mode it adds nothing. Owned by the control.
class HelpBubble : public QObject {
  Q_OBJECT
 public:
  // `direct`, when given, wins over the text under `key`; `title`, when absent, is the title of the key's entry.
  static HelpBubble* attach(QWidget* target, const QString& key, const std::optional<QString>& direct = {},
                            const std::optional<QString>& title = {});
  ~HelpBubble() override;

  QString text() const;   // empty: the control shows nothing
  QString title() const;  // empty: no title line
  bool isShown() const { return shown_; }
  void setShown(bool shown);
  void toggle() { setShown(!shown_); }

  QWidget* badge() const { return badge_; }    // null until help mode first shows it
  QWidget* bubble() const { return bubble_; }  // null until first opened

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  HelpBubble(QWidget* target, QString key, std::optional<QString> direct, std::optional<QString> title);
  void refresh();
  void placeBadge();
  void placeBubble();

  QWidget* target_;
  QString key_;
  std::optional<QString> direct_;
  std::optional<QString> title_;
  bool shown_ = false;
  QPointer<QWidget> badge_;
  QPointer<QWidget> bubble_;
  QList<QPointer<QWidget>> watched_;  // the ancestors the badge follows
};

// Gives `view` the tooltip `text` and, in help mode, a bubble with that text.
void helpAide(QWidget* view, const QString& text);
// Gives `view`, in help mode, the bubble of the help entry `key`.
void aide(QWidget* view, const QString& key);
