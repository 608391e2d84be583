// print, printf and println as templates call them. The expected texts are
// what the template syntax's reference printer gives for the same arguments.

#include <gtest/gtest.h>

#include <string>

#include "run_template.h"
#include "template/template.h"

namespace {

// Checks formatted output by running whole templates rather than calling the formatter directly,
// so literals, pipelines and calls are parsed and executed on the way. The main table covers
// verbs, flags, widths, argument indexes and malformed formats, along with the spacing rules of
// print and println. A separate test covers oversized widths and precisions. Both hand the
// template to run and compare the single string it returns.
struct Case {
  // Runs with the helper's default data, so dot is "hello": len . is 5, and index . 0 is the byte
  // 104.
  const char* tmpl;
  // Formatting mistakes are part of normal output, such as %!d(MISSING), and do not stop
  // execution. A template that fails to parse or execute would instead give text starting with
  // PARSE or EXEC.
  const char* want;
};

using tmpl::test_support::run;

// Width and precision count characters, not bytes: %5.2s of "é€x" keeps two characters and adds
// three spaces, though those two take five bytes. A precision on an integer turns zero padding
// into spaces, so %08.3d of 7 is five spaces and 007. Exact ties round to even, so 0.5, 1.5 and
// 2.5 under %.0f give 0, 2 and 2.
TEST(Format, VerbsFlagsWidthsAndBadForms) {
  // After an explicit index, counting continues from there: with arguments 1 and 2, %[2]d %[1]d|%d
  // prints 2 1|2. Leftover arguments are reported as EXTRA, but not in the row that ends with
  // %[2]*[1]d, where the index moved backwards. print puts a space only between neighbours that
  // are both not strings, so 1 2 "a" 3 becomes 1 2a3, while println separates all its operands.
  // Line breaks inside the expected strings are the newline println adds.
  const Case cases[] = {
      {R"~({{printf "%05d|%s" (len .) .}})~", R"~(00005|hello)~"},
      {R"~({{printf "%-5d|%+d|% d|%05d|%-05d|%x|%X|%o|%O|%b|%#x|%#o|%#b" 42 42 42 -42 42 255 255 8 8 5 255 8 5}})~",
       R"~(42   |+42| 42|-0042|42   |ff|FF|10|0o10|101|0xff|010|0b101)~"},
      {R"~({{printf "%.0d|%5.0d|%.3d|%8.3d|%08.3d" 0 0 7 7 7}})~", R"~(|     |007|     007|     007)~"},
      {R"~({{printf "%x|%X|%#x|% x" -255 -255 -255 -255}})~", R"~(-ff|-FF|-0xff|-ff)~"},
      {R"~({{printf "%c|%q|%U|%#U|%c" 65 65 0x1F600 0x1F600 -1}})~", R"~(A|'A'|U+1F600|U+1F600 '😀'|�)~"},
      {R"~({{printf "%c|%c|%q|%q|%+q" 0xD800 0x110000 0xD800 39 0xE9}})~", R"~(�|�|'�'|'\''|'\u00e9')~"},
      {R"~({{printf "%s|%q|%x|%X|% x|%#x|% #X|%.2s|%5.1s|%-5s|%05s" . . . . . . . . . . .}})~",
       R"~(hello|"hello"|68656c6c6f|68656C6C6F|68 65 6c 6c 6f|0x68656c6c6f|0X68 0X65 0X6C 0X6C 0X6F|he|    h|hello|hello)~"},
      {R"~({{printf "%q|%+q|%#q|%#q" "héllo\n" "héllo" "a`b" "abc"}})~",
       R"~("héllo\n"|"h\u00e9llo"|"a`b"|`abc`)~"},
      {R"~({{printf "%5.2s|%-5.1q|%10.4v|" "é€x" "é€x" "héllo"}})~", R"~(   é€|"é"  |      héll|)~"},
      {R"~({{printf "% x|%#x|%10x|%-10x|%010x|%.1x|% .2x" "" "" "ab" "ab" "ab" "abc" "abcdef"}})~",
       R"~(||      6162|6162      |0000006162|61|61 62)~"},
      {R"~({{printf "%v|%e|%E|%f|%F|%g|%G|%.2f|%.3e|%.3g|%10.2f|%-10.2f|%+.1f|%010.3f" 3.14159 3.14159 3.14159 3.14159 3.14159 3.14159 3.14159 3.14159 3.14159 3.14159 3.14159 3.14159 3.14159 -3.14159}})~",
       R"~(3.14159|3.141590e+00|3.141590E+00|3.141590|3.141590|3.14159|3.14159|3.14|3.142e+00|3.14|      3.14|3.14      |+3.1|-00003.142)~"},
      {R"~({{printf "%v %v %v %v %v %v %v %v" 1e6 1e-5 0.0001 123456.0 1234567.0 1e21 1e20 100000.0}})~",
       R"~(1e+06 1e-05 0.0001 123456 1.234567e+06 1e+21 1e+20 100000)~"},
      {R"~({{printf "%g %g %g %.0f %.0f %.0f %.1f" 0.1 1e100 5e-324 0.5 1.5 2.5 0.05}})~",
       R"~(0.1 1e+100 5e-324 0 2 2 0.1)~"},
      {R"~({{printf "%#g %#.3g %#e %#f %#.0f %#v" 1.0 1.0 1.0 1.0 1.0 1.0}})~",
       R"~(1.00000 1.00 1.000000e+00 1.000000 1. 1)~"},
      {R"~({{printf "%.3g|%.10g|%.1g|%.0g|%g" 123456.0 123456.0 0.05 7.0 0.00001}})~",
       R"~(1.23e+05|123456|0.05|7|1e-05)~"},
      {R"~({{printf "%.100f" 0.1}})~",
       R"~(0.1000000000000000055511151231257827021181583404541015625000000000000000000000000000000000000000000000)~"},
      {R"~({{printf "%.30e|%.20g" 0.1 0.1}})~",
       R"~(1.000000000000000055511151231258e-01|0.10000000000000000555)~"},
      {R"~({{printf "%+e|% e|%+g|% .3f|%+.0f|%v" 1.0 1.0 -2.0 1.0 -0.4 -0.0}})~",
       R"~(+1.000000e+00| 1.000000e+00|-2| 1.000|-0|-0)~"},
      {R"~({{printf "%08.3e|%-08.3e|%+08.2f|%08g|%08v" -1.0 1.0 3.14159 1e-7 -2.5}})~",
       R"~(-1.000e+00|1.000e+00|+0003.14|0001e-07|-00002.5)~"},
      {R"~({{printf "%b|%x|%X|%.3x|%#x|%.1x|%8.3x" 1.0 3.0 -0.1 1.0 2.5 1.99 1000.5}})~",
       R"~(4503599627370496p-52|0x1.8p+01|-0X1.999999999999AP-04|0x1.000p+00|0x1.4000p+01|0x1.0p+01|0x1.f44p+09)~"},
      {R"~({{printf "%v %v|%.2f|%e" 1i (1+2i) (1+2i) 1.5i}})~",
       R"~((0+1i) (1+2i)|(1.00+2.00i)|(0.000000e+00+1.500000e+00i))~"},
      {R"~({{printf "%t|%5t|%-7t|%v" true true false false}})~", R"~(true| true|false  |false)~"},
      {R"~({{printf "%v|%T|%T|%T|%T|%T|%T" nil nil 1 1.0 "a" true 1i}})~",
       R"~(<nil>|<nil>|int|float64|string|bool|complex128)~"},
      {R"~({{printf "%v %d %x %c %#v %q %T" (index . 0) (index . 0) (index . 0) (index . 0) (index . 0) (index . 0) (index . 0)}})~",
       R"~(104 104 68 h 0x68 'h' uint8)~"},
      {R"~({{printf "%#v|%#v|%#v|%+v|%#v" true 1.5 "x" 5 nil}})~", R"~(true|1.5|"x"|5|<nil>)~"},
      {R"~({{printf "%*d|%-*d|%.*f|%[2]*[1]d" 5 1 5 1 2 3.14159 5 3}})~", R"~(    1|1    |3.14|5)~"},
      {R"~({{printf "%[2]d %[1]d|%d %[1]d %d" 1 2}})~", R"~(2 1|2 1 2)~"},
      {R"~({{printf "%5%|%%"}})~", R"~(%|%)~"},
      {R"~({{printf "%d %d" 1}})~", R"~(1 %!d(MISSING))~"},
      {R"~({{printf "%d" 1 2 "x" nil}})~", R"~(1%!(EXTRA int=2, string=x, <nil>))~"},
      {R"~({{printf "%z|%5z" 1 "x"}})~", R"~(%!z(int=1)|%!z(string=    x))~"},
      {R"~({{printf "%s|%d|%s|%d|%p" 1.5 1.5 true nil 1}})~",
       R"~(%!s(float64=1.5)|%!d(float64=1.5)|%!s(bool=true)|%!d(<nil>)|%!p(int=1))~"},
      {R"~({{printf "%[3]d|%[0]d|%[x]d" 1 2}})~", R"~(%!d(BADINDEX)|%!d(BADINDEX)|%!d(BADINDEX))~"},
      {R"~({{printf "%*d|%.*d|%*d" "x" 1 "y" 2 10000000 3}})~",
       R"~(%!(BADWIDTH)1|%!(BADPREC)2|%!(BADWIDTH)3)~"},
      {R"~({{printf "abc%"}}|{{printf "%-"}}|{{printf "%.5"}})~", R"~(abc%!(NOVERB)|%!(NOVERB)|%!(NOVERB))~"},
      {R"~({{printf "%é" 1}})~", R"~(%!é(int=1))~"},
      {R"~({{printf "%w %d" 1 2}})~", R"~(%!w(int=1) 2)~"},
      {R"~({{print 1 2 "a" 3 "b" "c" 4.5 true nil}})~", R"~(1 2a3bc4.5 true <nil>)~"},
      {R"~({{println 1 "a" nil}})~", R"~(1 a <nil>
)~"},
      {R"~({{print}}|{{println}})~", R"~(|
)~"},
      {R"~({{print 1.0 2.5 1e21 1e-10 100.0 1e6}})~", R"~(1 2.5 1e+21 1e-10 100 1e+06)~"},
      {R"~({{printf "%.0T|%.2T|%.1T" . 1.5 nil}})~", R"~(|fl|<nil>)~"},
      {R"~({{print (and nil) (or nil 0)}})~", R"~(<nil> 0)~"},
  };
  // A mismatch does not stop the loop, so one run shows all the failing rows.
  for (const auto& c : cases) EXPECT_EQ(run(c.tmpl), c.want) << c.tmpl;
}

// The limit depends on how the number arrives. Ten million written in the format is accepted, and
// piping to len checks it without a huge expected string: ten million characters plus the bar. The
// same value passed through * is refused as BADWIDTH in the table above.
TEST(Format, WidthAboveAMillionIsRefused) {
  // A hundred million is refused while the format is being read, so no verb is reached and the
  // argument stays unused. That is why both NOVERB and EXTRA appear, and the d is not printed.
  EXPECT_EQ(run(R"({{printf "%100000000d" 1}})"), "%!(NOVERB)%!(EXTRA int=1)");
  // Precision written in the format meets the same refusal as width.
  EXPECT_EQ(run(R"({{printf "%.100000000f" 1.5}})"), "%!(NOVERB)%!(EXTRA float64=1.5)");
  // A width of ten million still passes the check, as in the reference.
  EXPECT_EQ(run(R"({{printf "%10000000d|" 1 | len}})"), "10000001");
}

}  // namespace
