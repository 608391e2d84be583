# The Tesk language on three small programs, each written the same way in
# Tesk and in Tcl: recursive calls (fib 30), a loop of 3,000,000 additions,
# building a list of 1,000,000 numbers and joining it. Each runs long enough
# that start-up does not decide the ratio.
for program in fib sum list; do
  row "tesk $program vs tclsh" /dev/null "$TESK $here/tesk/$program.tesk" "tclsh $here/tesk/$program.tcl"
  row "tesk $program vs jimsh" /dev/null "$TESK $here/tesk/$program.tesk" "jimsh $here/tesk/$program.tcl"
done
