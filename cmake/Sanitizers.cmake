# Applies MORVIK_SANITIZE to every target of this tree, JUCE's core and events
# included: the JUCE-free builds and the model's tree use it.
if(MORVIK_SANITIZE)
  if(MORVIK_WITH_JUCE AND NOT MORVIK_MODEL_TREE)
    message(FATAL_ERROR "Sanitizer builds cover the host stack or the model: configure with "
                        "-DMORVIK_WITH_JUCE=OFF or -DMORVIK_MODEL_TREE=ON")
  endif()
  set(_flags -fsanitize=${MORVIK_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all -g)
  add_compile_options(${_flags})
  add_link_options(-fsanitize=${MORVIK_SANITIZE})
endif()
