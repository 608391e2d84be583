#pragma once

// Floats as text for the printf verbs of templates.
//
// A float is first turned into decimal digits (std::to_chars gives the
// exact shortest or correctly rounded digits) and then laid out with the
// template syntax's rules for %e, %f and %g, which differ from C's in when
// %g switches to an exponent and how many digits it keeps; so the output
// matches what the template syntax specifies, byte for byte.

#include <string>

namespace tmpl::detail {

// Appends v formatted with fmt, one of b e E f g G x X; prec is the
// precision, negative for the shortest form that reads back as v.
// A negative value starts with '-'; infinities are "+Inf" and "-Inf", and
// NaN is "NaN". Widths and the '+', ' ' and '#' flags are the printer's.
void formatFloat(std::string& out, double v, char fmt, int prec);

}  // namespace tmpl::detail
