#pragma once

#include "app/model/cards_model.h"
#include "app/model/disks_model.h"
#include "app/model/imports_model.h"
#include "app/model/library_model.h"
#include "app/model/projects_model.h"
#include "app/model/settings_model.h"
#include "app/model/window_model.h"
#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/database/database_queue.h"
#include "core/library/library.h"
#include "platform/app_paths.h"
#include "platform/volume_source.h"

#include <gtest/gtest.h>

#include <QDir>

#include <atomic>

// A library of one project, P-Noces: A001 on the work disk W and the backup disk B, A002 on W alone.
inline void seedOneDiskProject() {
  QDir(AppPaths::appSupport()).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(AppPaths::appSupport()));
  {
    auto db = Library::open(AppPaths::appSupport() + QStringLiteral("/vantel.sqlite"));
    db->queue().write([](DatabaseConnection& c) {
      c.execute("INSERT INTO volume (uuid, name) VALUES ('W', 'TRAVAIL'), ('B', 'SAUVEGARDE')");
      const qint64 project = AppDatabase::projectID(c, QStringLiteral("P-Noces"));
      for (const char* row : {"W|VANTEL/P-Noces/2-RUSHS/A001.MP4", "B|COPIE/P-Noces/2-RUSHS/A001.MP4",
                              "W|VANTEL/P-Noces/2-RUSHS/A002.MP4"}) {
        const QStringList parts = QString::fromLatin1(row).split(u'|');
        c.prepare(
             "INSERT INTO file (volumeUUID, relativePath, projectID, kind, size, modified) "
             "VALUES (?, ?, ?, 'video', 1, '2026-05-01 10:00:00.000')")
            .bind(parts[0], parts[1], project)
            .run();
      }
    });
  }
}

// The models of one start on that library, the disk busy while `busy` says so (busy from the start).
struct OneDiskStart {
  SettingsModel settings;
  CardsModel cards;
  LibraryModel library;
  ImportsModel imports{settings};
  ProjectsModel projects{settings, cards, library};
  DisksModel disks{settings, cards, imports, library, projects, *VolumeSource::current()};
  WindowModel window{settings};
  std::atomic<bool> busy{true};
  OneDiskStart() {
    projects.setParts(&disks, &window, [this] { return busy.load(); });
    library.open();
  }
};
