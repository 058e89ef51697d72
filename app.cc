#include "app.h"

#include <exception>
#include <new>
#include <string>

#include "app_report.h"
#include "cli.h"
#include "fatal.h"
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
const char* const kOutOfMemory = "out of memory";
const char* const kUnknownException = "unknown exception";

// One run, without the boundary for exceptions.
int RunOnce(App& app) {
  base::StatusOr<Parsed> parsed = ParseCmdArgs(*app.stderr);
  if (!parsed.ok()) return 1;  // the parser has said everything
  Parsed& p = *parsed;

  if (p.Help) {
    p.ShowUsage(*app.stderr);
    return 0;
  }
  if (p.Version) {
    app.stdout->Write(std::string(currentVersion) + "\n");
    return 0;
  }
  if (p.SelfUpdate) return app.selfUpdate();

  std::string dir = TemplateDir();
  std::string url = GitHubRemoteURL(kRemoteName);
  Repository repo = NewRepositoryFromURL(url);
  Generator gen = NewGenerator(dir, repo, *app.stdout);

  if (p.IssueOnly) gen.GenerateIssueTemplate();
  if (p.PROnly) gen.GeneratePRTemplate();
  if (p.ContributingOnly) gen.GenerateContributingTemplate();
  if (!p.IssueOnly && !p.PROnly && !p.ContributingOnly) {
    gen.GenerateAllTemplates();
  }

  if (!gen.FileCreated) {
    app.stdout->Write("No file created. Add template files to " +
                      gen.templateDir + "\n");
  }
  return 0;
}

}  // namespace

int App::Run() {
  // The one boundary for the exceptions of a run besides the fatal stop:
  // memory running out, or anything else thrown, ends the run with the
  // fatal stop rather than with the runtime's own last words. (The
  // self-update reports its own as an error.)
  try {
    return RunOnce(*this);
  } catch (const FatalStopError&) {
    throw;
  } catch (const std::bad_alloc&) {
    FatalStop(kOutOfMemory);
  } catch (const std::exception& e) {
    FatalStop(e.what());
  } catch (...) {
    FatalStop(kUnknownException);
  }
}

int App::selfUpdate() {
  try {
    // The built-in version text is valid, so this parse cannot fail.
    semver::Version current = *semver::Parse(currentVersion);
    return ReportSelfUpdate(*stdout, *stderr, current,
                            selfupdate::UpdateSelf(current, kReleaseSlug));
  } catch (const std::bad_alloc&) {
    stderr->Write("out of memory\n");  // nothing to allocate
  } catch (const std::exception& e) {
    stderr->Write(std::string(e.what()) + "\n");
  } catch (...) {
    stderr->Write(std::string(kUnknownException) + "\n");
  }
  return 1;
}

int ReportSelfUpdate(base::Output& out, base::Output& err,
                     const semver::Version& current,
                     const base::StatusOr<selfupdate::Release>& release) {
  if (!release.ok()) {
    err.Write(release.status().message() + "\n");
    return 1;
  }
  // Equal means equal by precedence: build identifiers do not count, and
  // the line names the tool's own version.
  if (semver::Equal(current, release->Version)) {
    out.Write("Current binary is the latest version " +
                  semver::ToString(current) + "\n");
    return 0;
  }
  out.Write("Successfully updated to version " +
                semver::ToString(release->Version) + "\n");
  out.Write("Release note:\n " + release->ReleaseNotes + "\n");
  return 0;
}

}  // namespace tplforge
