# The web build runs the tools of a native build (KAVREL_HOST_TOOLS: its
# tools/ folder) to assemble the firmware, embed it and make the sample
# media: they are imported under the names the native build gives them.
if(NOT KAVREL_HOST_TOOLS)
  message(FATAL_ERROR "The web build needs KAVREL_HOST_TOOLS, the tools/ folder of a native build")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/host_tool_names.cmake)
foreach(tool ${KAVREL_HOST_TOOL_NAMES})
  if(NOT EXISTS ${KAVREL_HOST_TOOLS}/${tool})
    message(FATAL_ERROR "No ${tool} in ${KAVREL_HOST_TOOLS}: build the native tools first")
  endif()
  add_executable(${tool} IMPORTED)
  set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION ${KAVREL_HOST_TOOLS}/${tool})
endforeach()
