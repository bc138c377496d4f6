# cmake -P trap_points.cmake IN.inc OUT.h: the "NAME EQU $hex" lines of IN
# as C++ constants (lower-case names) in namespace firmware_points.
file(STRINGS "${CMAKE_ARGV3}" lines REGEX "^[A-Z_0-9]+[ \t]+EQU[ \t]+\\$[0-9A-Fa-f]+")
set(out "// Made from firmware/include/traps.inc at build time: do not edit.\n#pragma once\n\nnamespace firmware_points {\n\n")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^([A-Z_0-9]+)[ \t]+EQU[ \t]+\\$([0-9A-Fa-f]+)" ignored "${line}")
  string(TOLOWER "${CMAKE_MATCH_1}" name)
  string(APPEND out "inline constexpr int ${name} = 0x${CMAKE_MATCH_2};\n")
endforeach()
string(APPEND out "\n}  // namespace firmware_points\n")
file(WRITE "${CMAKE_ARGV4}.new" "${out}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${CMAKE_ARGV4}.new" "${CMAKE_ARGV4}")
