# The Tesk modules through the line processor and the runner: upper-casing
# 1,000,000 lines with tesk-each-line, and summing a column of a
# 200,000-row CSV file with csv:each-record.
bench_input lines.txt python3 "$here/gen_lines.py" 1000000
bench_input records.csv python3 "$here/tesk-modules/gen_csv.py" 200000

row "tesk-each-line strs:to-upper vs tclsh" "$BENCH_DATA/lines.txt" \
  "$CLI run tesk-each-line --answer 'strs:to-upper .'" "tclsh $here/tesk-modules/upper_lines.tcl"
row "csv:each-record sum vs python3 csv" "$BENCH_DATA/records.csv" \
  "$TESK $here/tesk-modules/sum_column.tesk" "python3 $here/tesk-modules/sum_column.py"
