# The Windows installer: Debian's NSIS (makensis) packs a program into installer/vantorel.nsi's
# per-user installer, which shows the application's icon (the build's icons/vantorel.ico).
#
#   vantorel_installer(<target> PROGRAM <exe> OUTPUT <installer.exe> [TEST_SUFFIX <suffix>]
#                      [DEPENDS <targets or files>])
#
# PROGRAM may be a generator expression ($<TARGET_FILE:vantorel>); the target builds OUTPUT.
# TEST_SUFFIX makes a build for the installer's tests, whose every registry entry, Start menu
# entry, identifier and default folder carries the suffix (see installer/vantorel.nsi).

find_program(VANTOREL_MAKENSIS makensis)
if(NOT VANTOREL_MAKENSIS)
    message(FATAL_ERROR "makensis is missing: install nsis (scripts/setup.sh does)")
endif()

set(VANTOREL_INSTALLER_SCRIPT ${PROJECT_SOURCE_DIR}/installer/vantorel.nsi)

function(vantorel_installer target)
    cmake_parse_arguments(ARG "" "PROGRAM;OUTPUT;TEST_SUFFIX" "DEPENDS" ${ARGN})
    set(test_build)
    if(ARG_TEST_SUFFIX)
        set(test_build -DTEST_SUFFIX=${ARG_TEST_SUFFIX})
    endif()
    add_custom_command(
        OUTPUT ${ARG_OUTPUT}
        # -WX: a warning (an unknown option, an unsafe name) fails the build.
        COMMAND ${VANTOREL_MAKENSIS} -V2 -WX
            -DVERSION=${PROJECT_VERSION}
            -DPROGRAM=${ARG_PROGRAM}
            -DOUTPUT=${ARG_OUTPUT}
            -DICON=${VANTOREL_WINDOWS_ICON}
            ${test_build}
            ${VANTOREL_INSTALLER_SCRIPT}
        DEPENDS ${VANTOREL_INSTALLER_SCRIPT} ${VANTOREL_WINDOWS_ICON} ${ARG_DEPENDS}
        COMMENT "Packing ${ARG_OUTPUT}"
        VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${ARG_OUTPUT})
    add_dependencies(${target} vantorel_windows_icon)
endfunction()
