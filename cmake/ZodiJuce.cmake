# JUCE's CMake adds every module's sources to each target that links the module.
# Compile them once, into two static libraries: the modules without a window (the core,
# which the command line, the tools and most tests link) and the GUI modules on top.
add_library(zodi_juce_core STATIC)

target_link_libraries(zodi_juce_core
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_cryptography
    PUBLIC
        juce::juce_recommended_config_flags)

if(ZODI_BUILD_TESTS)
    set(ZODI_MODAL_LOOPS 1)
else()
    set(ZODI_MODAL_LOOPS 0)
endif()

target_compile_definitions(zodi_juce_core
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=1
        JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
        JUCE_USE_XRANDR=1
        JUCE_USE_XINERAMA=1
        JUCE_USE_XCURSOR=1
        JUCE_STANDALONE_APPLICATION=1
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
        JUCE_MODAL_LOOPS_PERMITTED=${ZODI_MODAL_LOOPS}
        JUCE_STRICT_REFCOUNTEDPOINTER=1
    INTERFACE
        $<TARGET_PROPERTY:zodi_juce_core,COMPILE_DEFINITIONS>)

# Consumers see JUCE's headers as system headers, so our -Werror does not judge them.
target_include_directories(zodi_juce_core SYSTEM
    INTERFACE
        $<TARGET_PROPERTY:zodi_juce_core,INCLUDE_DIRECTORIES>)

set_target_properties(zodi_juce_core PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)

if(UNIX AND NOT APPLE)
    find_package(CURL REQUIRED)
    target_link_libraries(zodi_juce_core PUBLIC CURL::libcurl)
endif()

# The GUI modules, on top of the core: each module's own sources, paths, definitions and
# libraries, but not the modules it depends on, which zodi_juce_core already holds.
add_library(zodi_juce STATIC)
target_link_libraries(zodi_juce PUBLIC zodi_juce_core)

foreach(module juce_graphics juce_gui_basics juce_gui_extra)
    get_target_property(module_sources juce::${module} INTERFACE_SOURCES)
    get_target_property(module_includes juce::${module} INTERFACE_INCLUDE_DIRECTORIES)
    get_target_property(module_definitions juce::${module} INTERFACE_COMPILE_DEFINITIONS)
    get_target_property(module_libraries juce::${module} INTERFACE_LINK_LIBRARIES)
    target_sources(zodi_juce PRIVATE ${module_sources})
    # Consumers see JUCE's headers as system headers, as with the core.
    target_include_directories(zodi_juce SYSTEM PUBLIC ${module_includes})
    if(module_definitions)
        target_compile_definitions(zodi_juce PUBLIC ${module_definitions})
    endif()
    foreach(library ${module_libraries})
        string(REGEX REPLACE "^juce::" "" name "${library}")
        if(NOT name MATCHES "^juce_")
            target_link_libraries(zodi_juce PUBLIC ${library})
        endif()
    endforeach()
endforeach()

# Only the GUI modules read the flag; JUCE 8 has no splash screen and warns about it.
if(JUCE_VERSION VERSION_LESS 8)
    target_compile_definitions(zodi_juce PUBLIC JUCE_DISPLAY_SPLASH_SCREEN=0)
endif()

set_target_properties(zodi_juce PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)

# Debian's JUCE is patched to use the system's zlib, libpng and libjpeg instead of its
# bundled copies, so they must be linked explicitly.
if(UNIX AND NOT APPLE AND NOT ZODI_JUCE_DIR)
    find_package(ZLIB REQUIRED)
    find_package(PNG REQUIRED)
    find_package(JPEG REQUIRED)
    target_link_libraries(zodi_juce_core PUBLIC ZLIB::ZLIB)
    target_link_libraries(zodi_juce PUBLIC PNG::PNG JPEG::JPEG)
endif()

# JUCE 7's curl backend uses a curl call that Debian's libcurl marks deprecated; the
# warning is JUCE's, not ours, and would otherwise be printed on every build.
if(NOT MSVC)
    target_compile_options(zodi_juce_core PRIVATE -Wno-deprecated-declarations)
    target_compile_options(zodi_juce PRIVATE -Wno-deprecated-declarations)
endif()
