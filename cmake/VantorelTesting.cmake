# Test executables: one per module, GoogleTest/GoogleMock.

if(CMAKE_CROSSCOMPILING)
    # Debian ships GoogleTest as sources for other toolchains.
    set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    set(VANTOREL_GTEST_LIBS GTest::gmock GTest::gtest_main)
    if(NOT TARGET GTest::gmock)
        set(VANTOREL_GTEST_LIBS gmock gtest_main)
    endif()
else()
    find_package(GTest REQUIRED)
    set(VANTOREL_GTEST_LIBS GTest::gmock GTest::gtest_main)
endif()
include(GoogleTest)

# vantorel_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT seconds] [PROCESSORS n])
# Adds the executable and registers each of its cases with CTest. PROCESSORS is how many of
# `ctest -j`'s slots one case takes: a case that starts a desktop (an X server, a window
# manager, a bus, a web view or a browser) keeps several processes busy, and too many of them at
# once on a busy machine make every wait in them run late.
function(vantorel_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT;PROCESSORS" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${VANTOREL_GTEST_LIBS} Threads::Threads)
    target_compile_definitions(${name} PRIVATE
        VANTOREL_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
    vantorel_warnings(${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    if(NOT ARG_PROCESSORS)
        set(ARG_PROCESSORS 1)
    endif()
    if(CMAKE_CROSSCOMPILING)
        # Cases are listed at build time only natively; under an emulator the
        # whole executable is one CTest entry.
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}"
            PROCESSORS ${ARG_PROCESSORS})
    else()
        gtest_discover_tests(${name}
            DISCOVERY_MODE PRE_TEST
            DISCOVERY_TIMEOUT 60
            PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${ARG_LABELS}" PROCESSORS ${ARG_PROCESSORS})
    endif()
endfunction()
