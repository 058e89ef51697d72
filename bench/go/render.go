// Renders a template file with the tool's data record to standard output:
// the Go side of gotemplate_vs_go.sh.
package main

import (
	"bufio"
	"fmt"
	"os"
	"text/template"
)

type Placeholders struct {
	IsPullRequest  bool
	IsIssue        bool
	IsContributing bool
	RepoUser       string
	RepoName       string
}

func main() {
	text, err := os.ReadFile(os.Args[1])
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(1)
	}
	t, err := template.New("T").Parse(string(text))
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(1)
	}
	w := bufio.NewWriterSize(os.Stdout, 64*1024)
	err = t.Execute(w, Placeholders{false, true, false, "octo-org", "hello-world"})
	w.Flush()
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(1)
	}
}
