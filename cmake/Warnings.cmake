# Warnings for the project's own targets (never for JUCE's module sources).
add_library(morvik_warnings INTERFACE)
target_compile_options(morvik_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
  -Wcast-align -Wnull-dereference -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(morvik_warnings INTERFACE -Wduplicated-cond -Wlogical-op)
endif()
option(MORVIK_WERROR "Treat warnings in our own code as errors (the test command turns it on)" OFF)
if(MORVIK_WERROR)
  target_compile_options(morvik_warnings INTERFACE -Werror)
endif()
