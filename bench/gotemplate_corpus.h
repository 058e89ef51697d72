// The action-heavy template and the data record that the template engine
// is measured with, shared by the benchmark and the render tool.
#ifndef TPLFORGE_BENCH_GOTEMPLATE_CORPUS_H_
#define TPLFORGE_BENCH_GOTEMPLATE_CORPUS_H_

#include <memory>
#include <string>

#include "gotemplate/test_values.h"
#include "gotemplate/value.h"

namespace bench {

// A template of about `bytes` bytes: sections of a few actions per line
// with fields, if/else if, with, printf, len, eq, index, slice, html, js,
// urlquery, comments and trim markers.
inline std::string MakeActionHeavyTemplate(size_t bytes) {
  std::string t;
  t.reserve(bytes + 1024);
  for (int n = 0; t.size() < bytes; ++n) {
    std::string num = std::to_string(n);
    t += "## Section " + num + " {{/* heading */}}\n";
    t += "{{- if .IsIssue}} Issue for {{.RepoUser}}/{{.RepoName}}"
         "{{else if .IsPullRequest}} Pull request{{else}} Other{{end}}\n";
    t += "{{with .RepoName}}name: {{.}} ({{len .}} bytes){{end}} "
         "{{with .IsContributing}}contributing{{else}}-{{end}}\n";
    t += "{{printf \"%s/%s #%d\" .RepoUser .RepoName " + num +
         "}} {{if eq .RepoUser \"octo-org\"}}owner{{end}} "
         "{{if and .IsIssue (not .IsPullRequest)}}yes{{end}}\n";
    t += "first: {{index .RepoName 0}} head: {{slice .RepoName 0 5}} "
         "{{html \"<b>x</b>\"}} {{js \"it's\"}} {{urlquery \"a b&c\"}}\n";
    t += "{{- /* trimmed comment */ -}}\n   {{$u := .RepoUser}}{{$u}} "
         "{{len $u | printf \"%03d\"}}\n";
  }
  return t;
}

inline gotemplate::Value MakePlaceholders() { return gotemplate::testing::P(); }

}  // namespace bench

#endif  // TPLFORGE_BENCH_GOTEMPLATE_CORPUS_H_
