#pragma once

#include "app/editing/resolve_runner.h"
#include "app/editing/tests/resolve_stub.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QStringList>

// The stand-in Resolve installed under a temporary root, with its log and configuration folders and the environment
// that makes it answer as `mode` says; its system runs Resolve while `running` says so and records what it launches.
struct ResolveStandIn {
  QString root = vantel::test::makeTempDir(QStringLiteral("resolve"));
  QString log = vantel::test::makeTempDir(QStringLiteral("stub-log"));
  QString config = vantel::test::makeTempDir(QStringLiteral("resolve-config"));
  bool running = false;
  QStringList launched;

  explicit ResolveStandIn(const char* mode) {
    EXPECT_TRUE(ResolveStub::install(root));
    qputenv("VANTEL_STUB_LOG", log.toUtf8());
    qputenv("VANTEL_STUB_RESOLVE", mode);
  }
  ResolveRunner::System system() {
    ResolveRunner::System s;
    s.running = [this](const ResolvePlaces&) { return running; };
    s.launch = [this](const QString& program) { launched << program; };
    return s;
  }
};
