# JUCE's CMake adds every module's sources to each target that links the module.
# Compile them once, into one static library that every target of the project links.
add_library(zodi_juce STATIC)

target_link_libraries(zodi_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_cryptography
    PUBLIC
        juce::juce_recommended_config_flags)

if(ZODI_BUILD_TESTS)
    set(ZODI_MODAL_LOOPS 1)
else()
    set(ZODI_MODAL_LOOPS 0)
endif()

target_compile_definitions(zodi_juce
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
        $<TARGET_PROPERTY:zodi_juce,COMPILE_DEFINITIONS>)

# JUCE 8 has no splash screen and warns about the flag that used to hide it.
if(JUCE_VERSION VERSION_LESS 8)
    target_compile_definitions(zodi_juce PUBLIC JUCE_DISPLAY_SPLASH_SCREEN=0)
endif()

# Consumers see JUCE's headers as system headers, so our -Werror does not judge them.
target_include_directories(zodi_juce SYSTEM
    INTERFACE
        $<TARGET_PROPERTY:zodi_juce,INCLUDE_DIRECTORIES>)

set_target_properties(zodi_juce PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)

if(UNIX AND NOT APPLE)
    find_package(CURL REQUIRED)
    target_link_libraries(zodi_juce PUBLIC CURL::libcurl)
endif()

# JUCE 7's curl backend uses a curl call that Debian's libcurl marks deprecated; the
# warning is JUCE's, not ours, and would otherwise be printed on every build.
if(NOT MSVC)
    target_compile_options(zodi_juce PRIVATE -Wno-deprecated-declarations)
endif()

# Debian's JUCE is patched to use the system's zlib, libpng and libjpeg instead of its
# bundled copies, so they must be linked explicitly.
if(UNIX AND NOT APPLE AND NOT ZODI_JUCE_DIR)
    find_package(ZLIB REQUIRED)
    find_package(PNG REQUIRED)
    find_package(JPEG REQUIRED)
    target_link_libraries(zodi_juce PUBLIC PNG::PNG JPEG::JPEG ZLIB::ZLIB)
endif()
