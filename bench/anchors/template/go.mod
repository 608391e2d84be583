module scrivlet/bench/anchors/template

go 1.19
