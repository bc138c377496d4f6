# cmake -P join.cmake OUT IN...: writes the files IN one after the other into OUT.
math(EXPR last "${CMAKE_ARGC} - 1")
set(inputs)
foreach(i RANGE 4 ${last})
  list(APPEND inputs "${CMAKE_ARGV${i}}")
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${inputs}
  OUTPUT_FILE "${CMAKE_ARGV3}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${CMAKE_ARGV3}")
  message(FATAL_ERROR "cannot join ${inputs} into ${CMAKE_ARGV3}")
endif()
