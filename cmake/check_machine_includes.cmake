# cmake -P check_machine_includes.cmake FILE...: fails when one of the
# machine library's sources includes a header of the toolkit or of the
# program around the machine.
set(forbidden_pattern "#[ \t]*include[ \t]*[<\"](SDL[^>\"]*|shell/[^>\"]*|ui/[^>\"]*|debugger/disassembly_page[^>\"]*|tools/[^>\"]*)[>\"]")
set(failed "")
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 3 ${last})
  set(file "${CMAKE_ARGV${i}}")
  file(STRINGS "${file}" lines REGEX "${forbidden_pattern}")
  foreach(line IN LISTS lines)
    string(APPEND failed "\n  ${file}: ${line}")
  endforeach()
endforeach()
if(failed)
  message(FATAL_ERROR "The machine library must not include the toolkit or the program:${failed}")
endif()
