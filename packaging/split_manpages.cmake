# Writes each page of the one manual source (SOURCE) to OUTPUT_DIR/NAME.SECTION,
# headed by its .TH line with VERSION and DATE, and closed by SEE ALSO.
# A page starts at a line: .\" page NAME SECTION DESCRIPTION
# Read whole and split by hand: a list would treat the brackets and
# semicolons of roff text as its own syntax.
file(READ ${SOURCE} content)
string(REPLACE "[" "@LB@" content "${content}")
string(REPLACE "]" "@RB@" content "${content}")
string(REPLACE ";" "@SC@" content "${content}")
string(REPLACE "\n" ";" lines "${content}")
set(names "")
set(name "")
foreach(line IN LISTS lines)
  if(line MATCHES "^\\.\\\\\" page ([a-z-]+) ([0-9]) ")
    set(name ${CMAKE_MATCH_1})
    set(section_${name} ${CMAKE_MATCH_2})
    list(APPEND names ${name})
    set(body_${name} "")
  elseif(NOT name STREQUAL "")
    string(APPEND body_${name} "${line}\n")
  endif()
endforeach()
foreach(name IN LISTS names)
  set(see_also "")
  foreach(other IN LISTS names)
    if(NOT other STREQUAL name)
      if(NOT see_also STREQUAL "")
        string(APPEND see_also ",\n")
      endif()
      string(APPEND see_also ".BR ${other} (${section_${other}})")
    endif()
  endforeach()
  set(body "${body_${name}}")
  string(REPLACE "@LB@" "[" body "${body}")
  string(REPLACE "@RB@" "]" body "${body}")
  string(REPLACE "@SC@" ";" body "${body}")
  string(TOUPPER ${name} title)
  file(WRITE ${OUTPUT_DIR}/${name}.${section_${name}}
       ".TH ${title} ${section_${name}} ${DATE} \"Scrivlet ${VERSION}\" \"User Commands\"\n"
       "${body}"
       ".SH SEE ALSO\n${see_also}\n")
endforeach()
