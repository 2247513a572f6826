# The libraries the Windows build links that Debian ships for Linux only: libcurl over Windows'
# own TLS (Schannel) and libsodium, and for the tests' HTTPS servers OpenSSL and cpp-httplib.
# Each is built from Debian's source package of it (scripts/windows-deps.sh fetches and unpacks
# them through a sources list of its own), statically, with MinGW-w64, at build time, into
# VANTOREL_WINDOWS_DEPS_DIR. What is built there stays and is not built or downloaded again;
# nothing of it belongs in the repository.
#
# Targets for the modules: CURL::libcurl and vantorel_sodium; for the tests vantorel_openssl
# and vantorel_httplib.

include(ExternalProject)
include(ProcessorCount)

set(VANTOREL_WINDOWS_DEPS_DIR ${CMAKE_BINARY_DIR}/deps CACHE PATH
    "Where the Windows build's libraries are fetched and built; another build tree's may be named")
ProcessorCount(deps_processors)
if(deps_processors EQUAL 0)
    set(deps_processors 2)
endif()
set(VANTOREL_DEPS_JOBS ${deps_processors} CACHE STRING
    "Parallel jobs of each library's own build")

set(deps_dir ${VANTOREL_WINDOWS_DEPS_DIR})
set(deps_prefix ${deps_dir}/prefix)
set(deps_script ${PROJECT_SOURCE_DIR}/scripts/windows-deps.sh)
# The imported targets name these folders before anything is built.
file(MAKE_DIRECTORY ${deps_prefix}/include ${deps_prefix}/lib)

# Debian's source lists, fetched once; every library's download waits for them.
add_custom_command(
    OUTPUT ${deps_dir}/apt/lists-ready
    COMMAND bash ${deps_script} lists ${deps_dir}
    COMMENT "Fetching Debian's source lists for the Windows libraries"
    VERBATIM)
add_custom_target(vantorel_deps_lists DEPENDS ${deps_dir}/apt/lists-ready)

# zlib for compressed answers: Debian ships it built for MinGW (libz-mingw-w64-dev); the static
# library, so that no zlib1.dll has to travel with the program.
set(VANTOREL_MINGW_ZLIB /usr/${VANTOREL_MINGW_TRIPLET}/lib/libz.a)
if(NOT EXISTS ${VANTOREL_MINGW_ZLIB})
    message(FATAL_ERROR "${VANTOREL_MINGW_ZLIB} is missing: install libz-mingw-w64-dev")
endif()

set(deps_cc ${CMAKE_C_COMPILER})
set(deps_host ${VANTOREL_MINGW_TRIPLET})
# The same code as the rest of the program: Windows 10 and the wide-character API, so that
# the libraries read the file names we hand them as UTF-8.
set(deps_cppflags "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00 -DUNICODE -D_UNICODE")

# Fetches and unpacks the package's source, builds it and installs it into the shared prefix.
# The build and install commands are the library's own.
function(vantorel_windows_dependency name package)
    cmake_parse_arguments(ARG "" "" "CONFIGURE;BUILD;INSTALL;PRODUCTS" ${ARGN})
    ExternalProject_Add(vantorel_dep_${name}
        PREFIX ${deps_dir}/work/${name}
        SOURCE_DIR ${deps_dir}/src/${package}
        BINARY_DIR ${deps_dir}/work/${name}/build
        INSTALL_DIR ${deps_prefix}
        DOWNLOAD_COMMAND bash ${deps_script} source ${deps_dir} ${package}
        UPDATE_COMMAND ""
        CONFIGURE_COMMAND ${ARG_CONFIGURE}
        BUILD_COMMAND ${ARG_BUILD}
        INSTALL_COMMAND ${ARG_INSTALL}
        BUILD_BYPRODUCTS ${ARG_PRODUCTS}
        DEPENDS vantorel_deps_lists
        LOG_DOWNLOAD ON
        LOG_CONFIGURE ON
        LOG_BUILD ON
        LOG_INSTALL ON
        LOG_OUTPUT_ON_FAILURE ON)
endfunction()

# libcurl: HTTP and HTTPS alone, TLS by Schannel against Windows' certificate store, compressed
# answers through zlib. No CA file or folder of this machine is compiled in: without one,
# Schannel asks Windows.
vantorel_windows_dependency(curl curl
    CONFIGURE
        ${CMAKE_COMMAND} -S <SOURCE_DIR> -B <BINARY_DIR> -G Ninja
        -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
        -DCMAKE_BUILD_TYPE=Release
        -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
        -DCMAKE_INSTALL_LIBDIR=lib
        -DCMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER}
        -DBUILD_SHARED_LIBS=OFF
        -DBUILD_CURL_EXE=OFF
        -DBUILD_TESTING=OFF
        # Also what installs the library itself.
        -DCURL_ENABLE_EXPORT_TARGET=ON
        -DENABLE_UNICODE=ON
        -DCURL_USE_SCHANNEL=ON
        -DCURL_USE_OPENSSL=OFF
        -DCURL_WINDOWS_SSPI=ON
        -DCURL_CA_BUNDLE=none
        -DCURL_CA_PATH=none
        -DCURL_CA_FALLBACK=OFF
        -DHTTP_ONLY=ON
        -DCURL_DISABLE_COOKIES=ON
        -DCURL_DISABLE_ALTSVC=ON
        -DCURL_DISABLE_HSTS=ON
        -DCURL_DISABLE_NTLM=ON
        -DCURL_DISABLE_NETRC=ON
        -DCURL_DISABLE_DOH=ON
        -DCURL_DISABLE_MIME=ON
        -DCURL_ZLIB=ON
        -DZLIB_LIBRARY=${VANTOREL_MINGW_ZLIB}
        -DZLIB_INCLUDE_DIR=/usr/${VANTOREL_MINGW_TRIPLET}/include
        -DCURL_BROTLI=OFF
        -DCURL_ZSTD=OFF
        -DUSE_LIBIDN2=OFF
        -DUSE_WIN32_IDN=OFF
        -DCURL_USE_LIBPSL=OFF
        -DCURL_USE_LIBSSH2=OFF
        -DCURL_USE_LIBSSH=OFF
        -DUSE_NGHTTP2=OFF
        -DENABLE_UNIX_SOCKETS=OFF
        -DENABLE_MANUAL=OFF
        -DPICKY_COMPILER=OFF
    BUILD ${CMAKE_COMMAND} --build <BINARY_DIR> -j ${VANTOREL_DEPS_JOBS}
    INSTALL ${CMAKE_COMMAND} --install <BINARY_DIR>
    PRODUCTS ${deps_prefix}/lib/libcurl.a)

add_library(CURL::libcurl STATIC IMPORTED GLOBAL)
set_target_properties(CURL::libcurl PROPERTIES
    IMPORTED_LOCATION ${deps_prefix}/lib/libcurl.a
    INTERFACE_INCLUDE_DIRECTORIES ${deps_prefix}/include
    INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
    INTERFACE_LINK_LIBRARIES "${VANTOREL_MINGW_ZLIB};ws2_32;crypt32;bcrypt;advapi32")
add_dependencies(CURL::libcurl vantorel_dep_curl)

# libsodium. Its Debian source is the upstream repository, whose build files autoreconf makes
# (as Debian's own build does).
set(sodium_cc ${deps_cc})
if(CMAKE_C_COMPILER_LAUNCHER)
    set(sodium_cc "${CMAKE_C_COMPILER_LAUNCHER} ${deps_cc}")
endif()
vantorel_windows_dependency(sodium libsodium
    CONFIGURE
        autoreconf -fi <SOURCE_DIR>
        COMMAND <SOURCE_DIR>/configure
            --host=${deps_host}
            --prefix=<INSTALL_DIR>
            --libdir=<INSTALL_DIR>/lib
            --disable-shared
            --enable-static
            # MinGW's stack protector needs libssp at link time.
            --disable-ssp
            --disable-dependency-tracking
            "CC=${sodium_cc}"
            "CPPFLAGS=${deps_cppflags}"
            "CFLAGS=-O2"
    BUILD make -j${VANTOREL_DEPS_JOBS}
    INSTALL make install
    PRODUCTS ${deps_prefix}/lib/libsodium.a)

add_library(vantorel_sodium STATIC IMPORTED GLOBAL)
set_target_properties(vantorel_sodium PROPERTIES
    IMPORTED_LOCATION ${deps_prefix}/lib/libsodium.a
    INTERFACE_INCLUDE_DIRECTORIES ${deps_prefix}/include
    INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC)
add_dependencies(vantorel_sodium vantorel_dep_sodium)

# OpenSSL, for the tests alone: the HTTPS servers the tests start in their own process
# (cpp-httplib) and their throw-away certificates. Only the libraries, without what neither
# needs.
if(VANTOREL_BUILD_TESTS)
    vantorel_windows_dependency(openssl openssl
        CONFIGURE
            perl <SOURCE_DIR>/Configure mingw64
                --cross-compile-prefix=${deps_host}-
                CC=gcc-posix
                --prefix=<INSTALL_DIR>
                --libdir=lib
                no-shared no-module no-dso no-engine no-tests no-legacy no-comp no-async
                no-ssl3 no-dtls no-srp no-srtp no-psk no-ct no-ocsp no-cms no-ts no-gost
                no-idea no-mdc2 no-rc2 no-rc4 no-rc5 no-md4 no-bf no-cast no-camellia no-aria
                no-seed no-sm2 no-sm3 no-sm4 no-whirlpool no-siphash no-ocb no-scrypt
        BUILD make -j${VANTOREL_DEPS_JOBS} build_libs
        INSTALL make install_dev
        PRODUCTS ${deps_prefix}/lib/libssl.a ${deps_prefix}/lib/libcrypto.a)

    add_library(vantorel_openssl_crypto STATIC IMPORTED GLOBAL)
    set_target_properties(vantorel_openssl_crypto PROPERTIES
        IMPORTED_LOCATION ${deps_prefix}/lib/libcrypto.a
        INTERFACE_INCLUDE_DIRECTORIES ${deps_prefix}/include
        INTERFACE_LINK_LIBRARIES "ws2_32;crypt32;bcrypt;user32;advapi32")
    add_dependencies(vantorel_openssl_crypto vantorel_dep_openssl)
    add_library(vantorel_openssl STATIC IMPORTED GLOBAL)
    set_target_properties(vantorel_openssl PROPERTIES
        IMPORTED_LOCATION ${deps_prefix}/lib/libssl.a
        INTERFACE_LINK_LIBRARIES vantorel_openssl_crypto)
    add_dependencies(vantorel_openssl vantorel_dep_openssl)
endif()

# cpp-httplib, for the tests' HTTP(S) servers: Debian's package for Linux holds a header that
# needs its Linux library; its source is the whole library in one header, built into each test
# with OpenSSL above and zlib, as Debian builds it. Only that header is put on the include
# path.
if(VANTOREL_BUILD_TESTS)
    set(httplib_include ${deps_dir}/httplib/include)
    file(MAKE_DIRECTORY ${httplib_include})
    vantorel_windows_dependency(httplib cpp-httplib
        CONFIGURE ${CMAKE_COMMAND} -E true
        BUILD ${CMAKE_COMMAND} -E true
        INSTALL ${CMAKE_COMMAND} -E copy <SOURCE_DIR>/httplib.h ${httplib_include}/httplib.h
        PRODUCTS ${httplib_include}/httplib.h)

    add_library(vantorel_httplib INTERFACE)
    target_include_directories(vantorel_httplib SYSTEM INTERFACE ${httplib_include})
    target_compile_definitions(vantorel_httplib INTERFACE
        CPPHTTPLIB_OPENSSL_SUPPORT CPPHTTPLIB_ZLIB_SUPPORT)
    target_link_libraries(vantorel_httplib INTERFACE
        vantorel_openssl ${VANTOREL_MINGW_ZLIB} ws2_32 crypt32)
    add_dependencies(vantorel_httplib vantorel_dep_httplib)
endif()
