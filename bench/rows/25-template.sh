# template-each-line against the reference engine of the template language,
# built from bench/anchors/template with the standard library only.
bench_input lines.txt python3 "$here/gen_lines.py" 1000000
# The anchor is built only for a selected row and with Go installed;
# without it, row() skips the row with a note.
template_row="template-each-line printf vs reference engine"
template_anchor=$BUILD/bench-bin/template-anchor
if row_selected "$template_row" && command -v go >/dev/null &&
  [[ ! -x $template_anchor || $here/anchors/template/main.go -nt $template_anchor ]]; then
  mkdir -p "$BUILD/bench-bin"
  (cd "$here/anchors/template" &&
    GOFLAGS=-mod=mod GOPROXY=off GOCACHE=$BUILD/go-cache go build -o "$template_anchor" .) ||
    echo "(the template anchor did not build)"
fi
template='{{printf "%05d|%s" (len .) .}}'
row "$template_row" "$BENCH_DATA/lines.txt" \
  "$CLI run template-each-line --answer '$template'" "$template_anchor '$template'"
