# Cross build for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads flavour, which
# std::thread and std::mutex need). Everything is linked statically so the executables run under
# Wine, or on a bare Windows, without MinGW's DLLs beside them.
#
#   cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#
# Tests run through Wine (CMAKE_CROSSCOMPILING_EMULATOR); ctest passes the caller's WINEPREFIX
# and WINEDEBUG on to it.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VANTOREL_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VANTOREL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VANTOREL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VANTOREL_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VANTOREL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows 10 APIs (GetNamedPipeServerProcessId, QueryFullProcessImageNameW, ...) and wide-char
# Win32 by default.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00 -DUNICODE -D_UNICODE")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00 -DUNICODE -D_UNICODE")
# Release at -O2, the level of the native build: at -O3 GCC 12 reports -Wrestrict and
# -Wmaybe-uninitialized inside libstdc++'s std::string code (false positives, GCC bug 105329 and
# kin) that -Werror would turn into failures. Set before the compiler is enabled, so the cache
# keeps it.
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of the release build")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of the release build")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(VANTOREL_WINE NAMES wine wine64)
if(VANTOREL_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VANTOREL_WINE})
endif()

# nlohmann_json is header-only, so the host's package serves, but its imported target points at
# /usr/include, which would put glibc's headers in front of MinGW's. A small package in the
# build tree reuses the host's files and exposes only the nlohmann/ folder.
set(VANTOREL_HOST_JSON_DIR /usr/share/cmake/nlohmann_json)
if(EXISTS ${VANTOREL_HOST_JSON_DIR}/nlohmann_jsonConfig.cmake AND EXISTS /usr/include/nlohmann)
    set(shim ${CMAKE_BINARY_DIR}/host-packages/nlohmann_json)
    if(NOT EXISTS ${shim}/include/nlohmann)
        file(MAKE_DIRECTORY ${shim}/include)
        file(CREATE_LINK /usr/include/nlohmann ${shim}/include/nlohmann SYMBOLIC)
    endif()
    file(WRITE ${shim}/nlohmann_jsonConfigVersion.cmake
        "include(\"${VANTOREL_HOST_JSON_DIR}/nlohmann_jsonConfigVersion.cmake\")\n")
    file(WRITE ${shim}/nlohmann_jsonConfig.cmake
        "include(\"${VANTOREL_HOST_JSON_DIR}/nlohmann_jsonConfig.cmake\")\n"
        "set_target_properties(nlohmann_json::nlohmann_json PROPERTIES\n"
        "    INTERFACE_INCLUDE_DIRECTORIES \"${shim}/include\")\n")
    set(nlohmann_json_DIR ${shim} CACHE PATH "nlohmann_json package for the cross build" FORCE)
endif()
