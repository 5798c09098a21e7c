# Warnings for the project's own code (third-party headers come in as system includes).
add_library(kavora_warnings INTERFACE)
target_compile_options(kavora_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough
  $<$<BOOL:${KAVORA_WERROR}>:-Werror>)

if(KAVORA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The fuzzers can only steer by the coverage of code that is instrumented: all of it, not just their entry points.
if(KAVORA_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
