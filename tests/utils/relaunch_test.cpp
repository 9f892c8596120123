// Starting the program again after it closed: what the seam is given, and
// that the platform's starter really starts a process that outlives the call.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include "utils/relaunch.h"

namespace {

struct Started {
  int calls = 0;
  QString program;
  QStringList arguments;
};

struct Case {
  const char* name;
  bool requested;
  bool starts;  // what the starter answers
  int calls;    // starter calls expected
  bool relaunched;
};

class RelaunchCases : public ::testing::TestWithParam<Case> {};
INSTANTIATE_TEST_SUITE_P(Cases, RelaunchCases,
                         ::testing::Values(Case{"notAsked", false, true, 0, false}, Case{"asked", true, true, 1, true},
                                           Case{"askedButNotStarted", true, false, 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(RelaunchCases, StartsTheSameExecutableWithTheSameArgumentsOnlyWhenAsked) {
  const Case c = GetParam();
  int argc = 3;
  char a0[] = "tillvane", a1[] = "--store", a2[] = "/srv/shop data";
  char* argv[] = {a0, a1, a2, nullptr};
  QCoreApplication app(argc, argv);
  Started seen;
  Relaunch relaunch([&](const QString& program, const QStringList& arguments) {
    ++seen.calls;
    seen.program = program;
    seen.arguments = arguments;
    return c.starts;
  });
  if (c.requested) relaunch.request();
  EXPECT_EQ(relaunch.requested(), c.requested);
  EXPECT_EQ(relaunch.runIfRequested(), c.relaunched);
  EXPECT_EQ(seen.calls, c.calls);
  if (c.calls > 0) {
    EXPECT_EQ(seen.program, QCoreApplication::applicationFilePath());
    EXPECT_TRUE(QFileInfo(seen.program).isExecutable()) << seen.program.toStdString();
    EXPECT_EQ(seen.arguments, (QStringList{QStringLiteral("--store"), QStringLiteral("/srv/shop data")}));
  }
}

// The platform starter runs a real program that makes a file (CMake here,
// Windows' own command interpreter there) as a process of its own.
TEST(Relaunch, PlatformStarterStartsAProcessOfItsOwn) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString marker = dir.filePath(QStringLiteral("started by relaunch"));
#ifdef _WIN32
  const QString program = qEnvironmentVariable("ComSpec");
  const QStringList arguments{QStringLiteral("/c"), QStringLiteral("copy"), QStringLiteral("nul"),
                              QDir::toNativeSeparators(marker)};
#else
  const QString program = QStringLiteral(CMAKE_COMMAND);
  const QStringList arguments{QStringLiteral("-E"), QStringLiteral("touch"), marker};
#endif
  ASSERT_TRUE(Relaunch::startDetached(program, arguments));
  QDeadlineTimer deadline(30000);
  while (!QFileInfo::exists(marker) && !deadline.hasExpired()) QThread::msleep(20);
  EXPECT_TRUE(QFileInfo::exists(marker));
  EXPECT_FALSE(Relaunch::startDetached(dir.filePath(QStringLiteral("no such program")), {}));
}

}  // namespace
