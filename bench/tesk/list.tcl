# Building a 100,000-element list one append at a time, then joining it.
proc main {} {
  set l {}
  for {set i 0} {$i < 100000} {incr i} { lappend l $i }
  puts [string length [join $l ","]]
}
main
