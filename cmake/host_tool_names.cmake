# The native tools the web build runs (cmake/host_tools.cmake), which the
# native build's target web_host_tools builds (tools/CMakeLists.txt).
set(KAVREL_HOST_TOOL_NAMES kavrel-embed kavrel-asm kavrel-keywords kavrel-rom kavrel-k7 kavrel-fd)
