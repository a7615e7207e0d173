// `cmake --install` puts the program in PREFIX/bin, and the installed program
// runs the README's quick start: the example imported, then run in its folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/e2e_util.h"

namespace skarnel {
namespace {

namespace fs = std::filesystem;

TEST(Install, TheInstalledProgramRunsTheQuickStart) {
  // The program is installed in one folder and used in another, so the quick start cannot lean on
  // files lying beside the binary.
  e2e::TempDir prefix;
  e2e::TempDir work;
  // cmake --install copies what is already built, so the build folder must hold a finished build
  // before this test runs.
  const std::string install = e2e::detail::shellQuoted(SKARNEL_CMAKE) + " --install " +
                              e2e::detail::shellQuoted(SKARNEL_BUILD_DIR) + " --prefix " +
                              e2e::detail::shellQuoted(prefix.path().string()) + " >/dev/null";
  ASSERT_EQ(e2e::detail::runShell(install).status, 0) << install;
  const fs::path binary = prefix / "bin" / "skarnel";
  ASSERT_TRUE(fs::exists(binary));

  const std::string bin = e2e::detail::shellQuoted(binary.string());
  // The inner parentheses start a subshell, and && stops at the first failure, so status 0 means
  // that both the import and the run succeeded.
  const std::string quickStart = "cd " + e2e::detail::shellQuoted(work.path().string()) + " && " + bin + " import " +
                                 e2e::detail::shellQuoted(std::string(SKARNEL_EXAMPLES) + "/mushroom.dat") +
                                 " -o try/mushroom && (cd try/mushroom && " + bin + ")";
  const e2e::RunResult r = e2e::detail::runShell(quickStart);
  EXPECT_EQ(r.status, 0) << r.out;
  // The path is made canonical because the import prints it that way, and a temporary folder may
  // be reached through a symbolic link.
  EXPECT_NE(r.out.find("Run it: cd try/mushroom && " + fs::canonical(binary).string() + "\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("No. of false negatives"), std::string::npos) << r.out;
  EXPECT_TRUE(work.exists("try/mushroom/debug.txt"));
}

}  // namespace
}  // namespace skarnel
