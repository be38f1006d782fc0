#pragma once

#include "app/import/import_screen_services.h"
#include "core/ingest/ingest_plan.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class CardsModel;
class DetailRow;
class LentView;
class LibraryModel;
class ProjectsModel;
class QCheckBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// The "Détails" section of the card panel: the names the import records for the card, where its files go in the
// project, and a summary of the plan. Binds the model's fields and embeds the folder views; keeps no state.
class CardPanelDetails : public QWidget {
  Q_OBJECT

 public:
  CardPanelDetails(CardsModel& cards, const ProjectsModel& projects, const LibraryModel& library,
                   ImportScreenServices& services, QWidget* parent = nullptr);

  // Redraws for the shown card's plan (none when no plan can be made).
  void refresh(const std::optional<IngestPlan>& plan);

  // The plan's summary lines with their help texts; a line is absent when it has nothing to say.
  struct Summary {
    QString copyLine;
    QString copyHelp;
    std::optional<QString> folderLine;
    QString folderHelp;
    std::optional<QString> keywordLine;
    QString keywordHelp;
  };
  static Summary summary(const IngestPlan& plan, const QList<ImportScreenServices::Keyword>& keywords);

  // The camera the folder views fill their templates with.
  QString camera() const;

 private:
  // A row whose content is a view lent by another screen, made again with its row when the view's inputs change.
  void lend(LentView* place, bool wanted, const QString& title, const QString& key,
            const std::function<QWidget*()>& make);

  CardsModel& cards_;
  const ProjectsModel& projects_;
  const LibraryModel& library_;
  ImportScreenServices& services_;
  QVBoxLayout* rows_;
  QLineEdit* cardName_;
  QLineEdit* camera_;
  QLineEdit* operator_;
  DetailRow* noProject_;
  LentView* base_;
  DetailRow* byDayRow_;
  QCheckBox* byDay_;
  LentView* footage_;
  LentView* photos_;
  DetailRow* summaryRow_;
  QLabel* copyLine_;
  QLabel* folderLine_;
  QLabel* keywordLine_;
};
