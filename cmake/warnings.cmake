# One interface target carries the warning flags; every target of ours links it.
add_library(project_warnings INTERFACE)
target_compile_options(project_warnings INTERFACE
  -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion -Wnon-virtual-dtor)
if(LOGVIEWER_WERROR)
  target_compile_options(project_warnings INTERFACE -Werror)
endif()
if(LOGVIEWER_SANITIZE)
  target_compile_options(project_warnings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(project_warnings INTERFACE -fsanitize=address,undefined)
endif()
