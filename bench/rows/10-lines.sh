# Line processors on 1,000,000 lines of mixed text.
bench_input lines.txt python3 "$here/gen_lines.py" 1000000
lines=$BENCH_DATA/lines.txt

row "sort-lines-asc vs LC_ALL=C sort" "$lines" "$CLI run sort-lines-asc" "LC_ALL=C sort"
row "unique-lines vs awk !seen[\$0]++" "$lines" "$CLI run unique-lines" "awk '!seen[\$0]++'"
row "upper-case vs python3 str.upper()" "$lines" "$CLI run upper-case" \
  "python3 -c 'import sys; sys.stdout.write(sys.stdin.read().upper())'"
row "remove-blank-lines vs grep -v" "$lines" "$CLI run remove-blank-lines" "grep -v '^[[:space:]]*\$'"
