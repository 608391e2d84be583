# Upper-cases each line of standard input, the way tesk-each-line does with
# strs:to-upper: lines joined with "\n", none after the last.
fconfigure stdin -translation lf -encoding utf-8
fconfigure stdout -translation lf -encoding utf-8 -buffering full
set first 1
while {[gets stdin line] >= 0} {
  if {!$first} { puts -nonewline "\n" }
  set first 0
  puts -nonewline [string toupper [string trimright $line "\r"]]
}
