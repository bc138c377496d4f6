# kavrel_embed(TARGET SYMBOL INPUT): adds a generated source defining SYMBOL
# (the bytes of INPUT) and SYMBOL_size to TARGET, written by kavrel-embed
# (built in tools/, or the native build's for the web build).
function(kavrel_embed target symbol input)
  set(out ${CMAKE_BINARY_DIR}/embedded/${symbol}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/embedded
    COMMAND kavrel-embed ${symbol} ${input} ${out}
    DEPENDS kavrel-embed ${input}
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
