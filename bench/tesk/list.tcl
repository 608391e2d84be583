# Building a 1,000,000-element list one append at a time, then joining it.
proc main {} {
  set l {}
  for {set i 0} {$i < 1000000} {incr i} { lappend l $i }
  puts [string length [join $l ","]]
}
main
