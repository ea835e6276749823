# Warnings are errors in our own code; JUCE's own sources are compiled without them.
add_library(zodi_warnings INTERFACE)
if(MSVC)
    target_compile_options(zodi_warnings INTERFACE /W4 /WX)
else()
    target_compile_options(zodi_warnings INTERFACE -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Werror)
endif()
