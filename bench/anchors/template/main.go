// Anchor for the template-each-line bench row: the reference engine of the
// template language doing the same work per line. It reads lines from
// standard input (dropping "\n" and a "\r" before it), executes the template
// given as the first argument once per line with the line as the dot, and
// writes the results joined by "\n". Standard library only.
package main

import (
	"bufio"
	"bytes"
	"fmt"
	"os"
	"text/template"
)

func main() {
	text := `{{printf "%05d|%s" (len .) .}}`
	if len(os.Args) > 1 {
		text = os.Args[1]
	}
	t, err := template.New("").Parse(text)
	if err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(1)
	}
	in := bufio.NewScanner(os.Stdin)
	in.Buffer(make([]byte, 1<<20), 1<<30)
	out := bufio.NewWriterSize(os.Stdout, 1<<16)
	defer out.Flush()
	var line bytes.Buffer
	first := true
	for in.Scan() {
		line.Reset()
		if err := t.Execute(&line, in.Text()); err != nil {
			fmt.Fprintln(os.Stderr, err)
			os.Exit(1)
		}
		if !first {
			out.WriteByte('\n')
		}
		first = false
		out.Write(line.Bytes())
	}
	if err := in.Err(); err != nil {
		fmt.Fprintln(os.Stderr, err)
		os.Exit(1)
	}
}
