# A user command that chains three built-in commands with cmds:run (the
# "tidy" example: sort, unique, join with commas) on 1,000,000 lines,
# beside the same three commands run one after another in a pipeline.
bench_input lines.txt python3 "$here/gen_lines.py" 1000000

row "user command cmds:run chain vs three scrivlet-cli runs piped" "$BENCH_DATA/lines.txt" \
  "$CLI run user:tidy --commands $here/../examples/commands" \
  "$CLI run sort-lines-asc | $CLI run unique-lines | $CLI run join-lines-with-commas"
