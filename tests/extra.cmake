# The service tests start the local Zodi service and use cpp-httplib for scripted servers.
if(TARGET zodi_service_tests)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(ZODI_TESTS_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
    target_link_libraries(zodi_service_tests PRIVATE PkgConfig::ZODI_TESTS_HTTPLIB)
    if(TARGET zodi-service)
        add_dependencies(zodi_service_tests zodi-service)
    endif()
endif()

# The model's integration tests run the local Zodi service, the release packager and the
# stand-in tools, and script failures with an in-process cpp-httplib server.
if(TARGET zodi_model_tests)
    if(TARGET PkgConfig::ZODI_TESTS_HTTPLIB)
        target_link_libraries(zodi_model_tests PRIVATE PkgConfig::ZODI_TESTS_HTTPLIB)
    endif()
    foreach(tool zodi-service zodi-release zodi-standin-root)
        if(TARGET ${tool})
            add_dependencies(zodi_model_tests ${tool})
        endif()
    endforeach()
endif()

# The application shell's headless tests: the updater stand-in (against an in-process
# cpp-httplib feed) and the single-instance bridge.
zodi_add_test_program(zodi_shell_tests shell)
if(TARGET zodi_shell_tests)
    if(NOT TARGET PkgConfig::ZODI_SHELL_TESTS_HTTPLIB)
        find_package(PkgConfig REQUIRED)
        pkg_check_modules(ZODI_SHELL_TESTS_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
    endif()
    target_link_libraries(zodi_shell_tests PRIVATE PkgConfig::ZODI_SHELL_TESTS_HTTPLIB)
    target_compile_definitions(zodi_shell_tests PRIVATE ZODI_TEST_FEED_URL="${ZODI_UPDATE_FEED_URL}")
endif()

# The real window under X: the tests start the built app, the local service and the
# release packager, and talk to the X server directly for window facts and events.
if(TARGET zodi_window_tests)
    # Without X11 (macOS) the cases skip themselves.
    find_package(X11)
    if(X11_FOUND)
        target_link_libraries(zodi_window_tests PRIVATE X11::X11)
    endif()
    target_compile_definitions(zodi_window_tests PRIVATE
        ZODI_APP_PATH="$<TARGET_FILE:ValsoZodi>"
        ZODI_APP_SERVICE_URL="${ZODI_SERVICE_BASE_URL}"
        ZODI_DEFAULT_ARTIFACTS_DIR="${CMAKE_SOURCE_DIR}/artifacts")
    foreach(dependency ValsoZodi zodi-service zodi-release)
        if(TARGET ${dependency})
            add_dependencies(zodi_window_tests ${dependency})
        endif()
    endforeach()
    # Every case runs the app, which allows one instance per machine and uses the
    # service's fixed port: the cases must not run side by side.
    set(ZODI_WINDOW_TESTS_SERIAL "${CMAKE_CURRENT_BINARY_DIR}/zodi_window_tests_serial.cmake")
    file(WRITE "${ZODI_WINDOW_TESTS_SERIAL}"
        "if(zodi_window_tests_TESTS)\n"
        "    set_tests_properties(\${zodi_window_tests_TESTS} PROPERTIES RESOURCE_LOCK zodi_app_instance)\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${ZODI_WINDOW_TESTS_SERIAL}")
endif()

# The installer tests run the release packager and the stand-ins for the macOS tools.
if(TARGET zodi_installer_tests)
    foreach(tool zodi-release standin-hdiutil standin-pkgutil standin-installer standin-ditto standin-osascript)
        if(TARGET ${tool})
            add_dependencies(zodi_installer_tests ${tool})
        endif()
    endforeach()
endif()
