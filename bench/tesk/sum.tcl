# A loop of 3,000,000 additions: summing a range of integers.
proc main {} {
  set s 0
  for {set i 0} {$i < 3000000} {incr i} { set s [expr {$s + $i}] }
  puts $s
}
main
