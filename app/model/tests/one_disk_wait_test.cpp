// The start's check of each project's files on two disks waits while the disk is busy. Some disk work ends without
// a signal that says so: the check is tried again by itself.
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
#include "app/model/tests/one_disk_seed.h"
#include "tests/support/library_open.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QThreadPool>

#include <atomic>

namespace {

// A start on that library whose disk is busy: the first look does not mark P-Noces, and once the disk is left
// busy or not as `stillBusy` says, with nothing telling the projects, it is marked within `withinMs`.
void expectMarkedLater(bool stillBusy, int withinMs) {
  seedOneDiskProject();
  {
    OneDiskStart start;
    ProjectsModel& projects = start.projects;
    ASSERT_TRUE(vantel::test::waitForLibrary(start.library));
    const auto oneDisk = [&] {
      QThreadPool::globalInstance()->waitForDone();
      QCoreApplication::processEvents();
      return projects.singleDiskProjects().contains(QStringLiteral("P-Noces"));
    };
    projects.refresh(false);
    EXPECT_FALSE(oneDisk());
    start.busy = stillBusy;
    EXPECT_TRUE(vantel::test::waitUntil(oneDisk, withinMs));
    QThreadPool::globalInstance()->waitForDone();
  }
  QDir(AppPaths::appSupport()).removeRecursively();
}

}  // namespace

TEST(OneDiskWait, TheStartsCheckWaitingForABusyDiskIsTriedAgainWithoutBeingTold) { expectMarkedLater(false, 180'000); }

// Disks busy with copies all day: the check gives way for a while, then is made, or a project on one disk only would
// read as on two disks until the evening.
TEST(OneDiskWait, ADiskThatStaysBusyHoldsTheStartsCheckOnlyAWhile) { expectMarkedLater(true, 300'000); }
