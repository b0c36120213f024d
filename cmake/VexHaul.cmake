# Helpers every folder's CMakeLists.txt uses, so targets look alike.

# vexhaul_add_library(name SOURCES ... [LIBS ...])
# One static library per src/ folder; its include root is src/, so headers are included as
# "common/listtext.h" or "platform/excel/excel.h".
function(vexhaul_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# vexhaul_test_code_options(target)
# Test code is compiled without optimisation in a Debug tree: the expanded GoogleTest macros take
# twice as long to compile at -O1, and what the tests spend their time in is the libraries'
# code, which keeps the tree's flags.
function(vexhaul_test_code_options target)
    if(CMAKE_BUILD_TYPE STREQUAL "Debug")
        target_compile_options(${target} PRIVATE -O0)
    endif()
endfunction()

# vexhaul_add_test(name SOURCES ... [LIBS ...] [QT_MAIN] [SERIAL pattern ...])
# A GoogleTest program run by CTest. With QT_MAIN it gets the shared main() that creates a
# QApplication (offscreen unless a platform is set); otherwise gtest_main. The tests whose full
# names match a SERIAL pattern (GoogleTest filter syntax, "*QuayfsdCrowds.*") truly measure time:
# CTest runs each of them alone (RUN_SERIAL); SERIAL "*" makes the whole program such tests.
function(vexhaul_add_test name)
    cmake_parse_arguments(ARG "QT_MAIN" "" "SOURCES;LIBS;SERIAL" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_QT_MAIN)
        target_link_libraries(${name} PRIVATE vexhaul_test_qtmain)
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    target_link_libraries(${name} PRIVATE vexhaul_test_support GTest::gtest GTest::gmock ${ARG_LIBS})
    target_compile_definitions(${name} PRIVATE
        VEXHAUL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        VEXHAUL_BINARY_DIR="${CMAKE_BINARY_DIR}")
    vexhaul_test_code_options(${name})
    vexhaul_print_module_beside(${name})
    set(environment
        "QT_QPA_PLATFORM=offscreen;VEXHAUL_BINARY_DIR=${CMAKE_BINARY_DIR};LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:fast_unwind_on_malloc=0")
    if(ARG_SERIAL)
        list(JOIN ARG_SERIAL ":" serial)
        if(NOT serial STREQUAL "*")
            gtest_discover_tests(${name}
                DISCOVERY_MODE PRE_TEST
                TEST_FILTER "-${serial}"
                PROPERTIES ENVIRONMENT "${environment}"
                DISCOVERY_TIMEOUT 60)
        endif()
        gtest_discover_tests(${name}
            DISCOVERY_MODE PRE_TEST
            TEST_FILTER "${serial}"
            TEST_LIST ${name}_SERIAL_TESTS
            PROPERTIES RUN_SERIAL TRUE ENVIRONMENT "${environment}"
            DISCOVERY_TIMEOUT 60)
    else()
        gtest_discover_tests(${name}
            DISCOVERY_MODE PRE_TEST
            PROPERTIES ENVIRONMENT "${environment}"
            DISCOVERY_TIMEOUT 60)
    endif()
endfunction()

# vexhaul_print_module_beside(target)
# Links the printing module (src/platform/printer) beside the program <target> in the build tree:
# a program looks for it only beside itself and in the installed library folder, never in a
# build folder, so a test program finds the module as VexRoam, which the build writes it beside.
function(vexhaul_print_module_beside target)
    if(NOT TARGET vexhaul_print_module)
        return()
    endif()
    add_dependencies(${target} vexhaul_print_module)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:vexhaul_print_module>
                $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_NAME:vexhaul_print_module>
        VERBATIM)
endfunction()

# vexhaul_add_bench(name SOURCES ... [LIBS ...])
function(vexhaul_add_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_LIBS})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/bench ${CMAKE_SOURCE_DIR}/tests)
endfunction()

# vexhaul_glob_library(name [LIBS ...])
# The library of a src/ folder: every .cpp/.h below the folder belongs to it, so parallel work
# adds files without editing the list. Libraries named in LIBS that do not exist (yet) are
# skipped.
function(vexhaul_glob_library name)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(NOT sources)
        return()
    endif()
    set(libs)
    foreach(l IN LISTS ARG_LIBS)
        if(TARGET ${l} OR l MATCHES "::")
            list(APPEND libs ${l})
        endif()
    endforeach()
    vexhaul_add_library(${name} SOURCES ${sources} LIBS ${libs})
endfunction()

# vexhaul_glob_tests(prefix [LIBS ...] [DEFINITIONS ...] [DEPENDS ...])
# The test programs of a tests/ folder: every <name>_test.cpp of the folder goes into ONE program,
# <prefix>_tests, and every <name>_gui_test.cpp into a second one, <prefix>_gui_tests, which gets
# the QApplication main (offscreen). The folder's <name>_helper.cpp files are compiled once and
# linked into both. Files added later join their program at the next build without an edit
# (the globs are re-checked), so:
#   - TEST/TEST_F/TEST_P names must be unique across the folder, and helpers that are not shared
#     belong in an anonymous namespace (one program links all the folder's files);
#   - DEFINITIONS (compile definitions, e.g. TOOL_EXE="$<TARGET_FILE:tool>") and DEPENDS (targets
#     to build first) apply to both programs;
#   - SERIAL names the tests that truly measure time (filter patterns, see vexhaul_add_test):
#     each runs alone.
# Libraries named in LIBS that do not exist (yet) are skipped.
function(vexhaul_glob_tests prefix)
    cmake_parse_arguments(ARG "" "" "LIBS;DEFINITIONS;DEPENDS;SERIAL" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_helper.cpp)
    set(libs)
    foreach(l IN LISTS ARG_LIBS)
        if(TARGET ${l} OR l MATCHES "::")
            list(APPEND libs ${l})
        endif()
    endforeach()
    set(gui_tests ${tests})
    list(FILTER gui_tests INCLUDE REGEX "_gui_test\\.cpp$")
    list(FILTER tests EXCLUDE REGEX "_gui_test\\.cpp$")

    set(programs)
    if(helpers AND (tests OR gui_tests))
        # An object library: every helper object is linked, also one that only registers tests.
        add_library(${prefix}_test_helpers OBJECT ${helpers})
        target_link_libraries(${prefix}_test_helpers PUBLIC vexhaul_test_support GTest::gtest GTest::gmock ${libs})
        target_compile_definitions(${prefix}_test_helpers PRIVATE
            VEXHAUL_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VEXHAUL_BINARY_DIR="${CMAKE_BINARY_DIR}" ${ARG_DEFINITIONS})
        vexhaul_test_code_options(${prefix}_test_helpers)
        if(ARG_DEPENDS)
            add_dependencies(${prefix}_test_helpers ${ARG_DEPENDS})
        endif()
        set(libs ${prefix}_test_helpers ${libs})
    endif()
    if(tests)
        vexhaul_add_test(${prefix}_tests SOURCES ${tests} LIBS ${libs} SERIAL ${ARG_SERIAL})
        list(APPEND programs ${prefix}_tests)
    endif()
    if(gui_tests)
        vexhaul_add_test(${prefix}_gui_tests SOURCES ${gui_tests} LIBS ${libs} QT_MAIN SERIAL ${ARG_SERIAL})
        list(APPEND programs ${prefix}_gui_tests)
    endif()
    foreach(program IN LISTS programs)
        if(ARG_DEFINITIONS)
            target_compile_definitions(${program} PRIVATE ${ARG_DEFINITIONS})
        endif()
        if(ARG_DEPENDS)
            add_dependencies(${program} ${ARG_DEPENDS})
        endif()
    endforeach()
endfunction()

# vexhaul_soname(<variable> <library file>)
# The name under which the dynamic linker finds the shared library <library file> (its SONAME),
# for a library the program opens when a command first needs it (platform/ondemand) rather than
# at its start.
function(vexhaul_soname variable file)
    get_filename_component(real "${file}" REALPATH)
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p "${real}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
    if(failed OR NOT dynamic MATCHES "SONAME +([^ \t\r\n]+)")
        message(FATAL_ERROR "no SONAME found in ${file}")
    endif()
    set(${variable} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
