# The Tesk language on three small programs, each written the same way in
# Tesk and in Tcl: recursive calls, a counting loop, building a list.
for program in fib sum list; do
  row "tesk $program vs tclsh" /dev/null "$TESK $here/tesk/$program.tesk" "tclsh $here/tesk/$program.tcl"
  row "tesk $program vs jimsh" /dev/null "$TESK $here/tesk/$program.tesk" "jimsh $here/tesk/$program.tcl"
done
