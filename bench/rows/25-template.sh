# template-each-line against the reference engine of the template language,
# built from bench/anchors/template with the standard library only.
bench_input lines.txt python3 "$here/gen_lines.py" 1000000
template_anchor=$BUILD/bench-bin/template-anchor
if [[ ! -x $template_anchor || $here/anchors/template/main.go -nt $template_anchor ]]; then
  mkdir -p "$BUILD/bench-bin"
  (cd "$here/anchors/template" &&
    GOFLAGS=-mod=mod GOPROXY=off GOCACHE=$BUILD/go-cache go build -o "$template_anchor" .)
fi
template='{{printf "%05d|%s" (len .) .}}'
row "template-each-line printf vs reference engine" "$BENCH_DATA/lines.txt" \
  "$CLI run template-each-line --answer '$template'" "$template_anchor '$template'"
