# cpp-httplib, for the local Zodi service and the tests' scripted servers. Debian ships it
# as a compiled library described by pkg-config.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ZODI_CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_library(zodi_httplib INTERFACE)
target_link_libraries(zodi_httplib INTERFACE PkgConfig::ZODI_CPP_HTTPLIB)
