/*
 * Checks what a user sees after a self-update: ReportSelfUpdate turns the current version and the
 * update's result into text on two outputs and an exit status. Each table row builds one result
 * and compares all three.
 */
#include "app_report.h"

#include <gtest/gtest.h>

namespace tplforge {
namespace {

TEST(AppTest, SelfUpdateReports) {
  const semver::Version current = *semver::Parse("1.3.0");
  const struct {
    const char* version;  // nullptr: the update failed
    // Printed after a single space, which the later lines don't get; the notes are dropped when
    // the version is the current one.
    const char* notes;
    const char* out;
    const char* err;
    int status;
  } cases[] = {
      {nullptr, "", "", "Failed to download a release file from u\n", 1},
      {"1.3.0", "ignored", "Current binary is the latest version 1.3.0\n", "", 0},
      {"1.3.0+5", "", "Current binary is the latest version 1.3.0\n", "", 0},
      {"1.3.0-rc.1", "x", "Successfully updated to version 1.3.0-rc.1\nRelease note:\n x\n", "", 0},
      {"1.2.9", "a\nb", "Successfully updated to version 1.2.9\nRelease note:\n a\nb\n", "", 0},
      {"2.0.0+b.1", "", "Successfully updated to version 2.0.0+b.1\nRelease note:\n \n", "", 0},
  };
  for (const auto& c : cases) {
    base::StringOutput out, err;
    // Starts as the failure and is overwritten when the row names a version.
    base::StatusOr<selfupdate::Release> release =
        base::Status::Error("Failed to download a release file from u");
    if (c.version) {
      selfupdate::Release r;
      r.Version = *semver::Parse(c.version);
      r.ReleaseNotes = c.notes;
      release = r;
    }
    EXPECT_EQ(ReportSelfUpdate(out, err, current, release), c.status);
    EXPECT_EQ(out.text(), c.out);
    EXPECT_EQ(err.text(), c.err);
  }
}

}  // namespace
}  // namespace tplforge
