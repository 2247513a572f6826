# The Windows installer: Debian's NSIS (makensis) packs a program into installer/vantorel.nsi's
# per-user installer, which shows the application's icon (the build's icons/vantorel.ico) and,
# beside its finish page, the picture drawn from it (icons/installer-side.bmp), and gives the
# program's size on its folder page.
#
#   vantorel_installer(<target> PROGRAM <exe> OUTPUT <installer.exe> [TEST_SUFFIX <suffix>]
#                      [DEPENDS <targets or files>])
#
# PROGRAM may be a generator expression ($<TARGET_FILE:vantorel>); the target builds OUTPUT.
# TEST_SUFFIX makes a build for the installer's tests, whose every registry entry, Start menu
# entry, identifier and default folder carries the suffix (see installer/vantorel.nsi).
#
# Run as a script (cmake -DPROGRAM=<exe> -DSIZE_FILE=<file.nsh> -P VantorelInstaller.cmake), it
# writes the program's size in kilobytes, rounded up, for makensis: "!define PROGRAM_KB <n>".
# NSIS sizes a section by its File commands, and the installer puts the program in place from a
# function (an update may do that late), which NSIS does not count.

if(CMAKE_SCRIPT_MODE_FILE)
    file(SIZE "${PROGRAM}" bytes)
    math(EXPR kilobytes "(${bytes} + 1023) / 1024")
    file(WRITE "${SIZE_FILE}" "!define PROGRAM_KB ${kilobytes}\n")
    return()
endif()

find_program(VANTOREL_MAKENSIS makensis)
if(NOT VANTOREL_MAKENSIS)
    message(FATAL_ERROR "makensis is missing: install nsis (scripts/setup.sh does)")
endif()

set(VANTOREL_INSTALLER_SCRIPT ${PROJECT_SOURCE_DIR}/installer/vantorel.nsi)
set(VANTOREL_INSTALLER_CMAKE ${CMAKE_CURRENT_LIST_FILE})

function(vantorel_installer target)
    cmake_parse_arguments(ARG "" "PROGRAM;OUTPUT;TEST_SUFFIX" "DEPENDS" ${ARGN})
    set(test_build)
    if(ARG_TEST_SUFFIX)
        set(test_build -DTEST_SUFFIX=${ARG_TEST_SUFFIX})
    endif()
    set(size_file ${ARG_OUTPUT}.size.nsh)
    add_custom_command(
        OUTPUT ${ARG_OUTPUT}
        COMMAND ${CMAKE_COMMAND} -DPROGRAM=${ARG_PROGRAM} -DSIZE_FILE=${size_file}
            -P ${VANTOREL_INSTALLER_CMAKE}
        # -WX: a warning (an unknown option, an unsafe name) fails the build.
        COMMAND ${VANTOREL_MAKENSIS} -V2 -WX
            -DVERSION=${PROJECT_VERSION}
            -DPROGRAM=${ARG_PROGRAM}
            -DPROGRAM_SIZE=${size_file}
            -DOUTPUT=${ARG_OUTPUT}
            -DICON=${VANTOREL_WINDOWS_ICON}
            -DSIDE_PICTURE=${VANTOREL_INSTALLER_PICTURE}
            ${test_build}
            ${VANTOREL_INSTALLER_SCRIPT}
        BYPRODUCTS ${size_file}
        DEPENDS ${VANTOREL_INSTALLER_SCRIPT} ${VANTOREL_INSTALLER_CMAKE} ${VANTOREL_WINDOWS_ICON}
            ${VANTOREL_INSTALLER_PICTURE} ${ARG_DEPENDS}
        COMMENT "Packing ${ARG_OUTPUT}"
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${ARG_OUTPUT})
    add_dependencies(${target} vantorel_windows_icon vantorel_installer_picture)
endfunction()
