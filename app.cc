#include "app.h"

#include <string>

#include "cli.h"
#include "generator.h"
#include "git.h"
#include "repository.h"
#include "selfupdate/update.h"
#include "semver/semver.h"
#include "template_dir.h"

namespace tplforge {

const char* const currentVersion = "1.3.0";

namespace {

const char* const kRemoteName = "origin";
const char* const kReleaseSlug = "wrenfold/tplforge";

}  // namespace

int App::Run() {
  base::StatusOr<Parsed> parsed = ParseCmdArgs(*stderr);
  if (!parsed.ok()) return 1;  // the parser has said everything
  Parsed& p = *parsed;

  if (p.Help) {
    p.ShowUsage(*stderr);
    return 0;
  }
  if (p.Version) {
    stdout->Write(std::string(currentVersion) + "\n");
    return 0;
  }
  if (p.SelfUpdate) return selfUpdate();

  std::string dir = TemplateDir();
  std::string url = GitHubRemoteURL(kRemoteName);
  Repository repo = NewRepositoryFromURL(url);
  Generator gen = NewGenerator(dir, repo, *stdout);

  if (p.IssueOnly) gen.GenerateIssueTemplate();
  if (p.PROnly) gen.GeneratePRTemplate();
  if (p.ContributingOnly) gen.GenerateContributingTemplate();
  if (!p.IssueOnly && !p.PROnly && !p.ContributingOnly) {
    gen.GenerateAllTemplates();
  }

  if (!gen.FileCreated) {
    stdout->Write("No file created. Add template files to " +
                  gen.templateDir + "\n");
  }
  return 0;
}

int App::selfUpdate() {
  // The built-in version text is valid, so this parse cannot fail.
  semver::Version current = *semver::Parse(currentVersion);
  return reportSelfUpdate(current, selfupdate::UpdateSelf(current, kReleaseSlug));
}

int App::reportSelfUpdate(const semver::Version& current,
                          const base::StatusOr<selfupdate::Release>& release) {
  if (!release.ok()) {
    stderr->Write(release.status().message() + "\n");
    return 1;
  }
  // Equal means equal by precedence: build identifiers do not count, and
  // the line names the tool's own version.
  if (semver::Equal(current, release->Version)) {
    stdout->Write("Current binary is the latest version " +
                  semver::ToString(current) + "\n");
    return 0;
  }
  stdout->Write("Successfully updated to version " +
                semver::ToString(release->Version) + "\n");
  stdout->Write("Release note:\n " + release->ReleaseNotes + "\n");
  return 0;
}

}  // namespace tplforge
