# Applies MORVIK_SANITIZE to every target of this tree (the JUCE-free builds use it).
if(MORVIK_SANITIZE)
  if(MORVIK_WITH_JUCE)
    message(FATAL_ERROR "Sanitizer builds cover the host stack only: configure with -DMORVIK_WITH_JUCE=OFF")
  endif()
  set(_flags -fsanitize=${MORVIK_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all -g)
  add_compile_options(${_flags})
  add_link_options(-fsanitize=${MORVIK_SANITIZE})
endif()
