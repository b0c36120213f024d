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

# vexhaul_add_test(name SOURCES ... [LIBS ...] [QT_MAIN])
# A GoogleTest program run by CTest. With QT_MAIN it gets the shared main() that creates a
# QApplication (offscreen unless a platform is set); otherwise gtest_main.
function(vexhaul_add_test name)
    cmake_parse_arguments(ARG "QT_MAIN" "" "SOURCES;LIBS" ${ARGN})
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
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VEXHAUL_BINARY_DIR=${CMAKE_BINARY_DIR}"
        DISCOVERY_TIMEOUT 60)
endfunction()

# vexhaul_add_bench(name SOURCES ... [LIBS ...])
function(vexhaul_add_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE benchmark::benchmark ${ARG_LIBS})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/bench)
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

# vexhaul_glob_tests(prefix [LIBS ...])
# One test program per <name>_test.cpp in the folder, called <prefix>_<name>. Programs whose
# file ends in _gui_test.cpp get the QApplication main.
function(vexhaul_glob_tests prefix)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    set(libs)
    foreach(l IN LISTS ARG_LIBS)
        if(TARGET ${l} OR l MATCHES "::")
            list(APPEND libs ${l})
        endif()
    endforeach()
    file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_helper.cpp)
    foreach(t IN LISTS tests)
        get_filename_component(stem ${t} NAME_WE)
        string(REGEX REPLACE "_test$" "" stem ${stem})
        if(t MATCHES "_gui_test\\.cpp$")
            vexhaul_add_test(${prefix}_${stem} SOURCES ${t} ${helpers} LIBS ${libs} QT_MAIN)
        else()
            vexhaul_add_test(${prefix}_${stem} SOURCES ${t} ${helpers} LIBS ${libs})
        endif()
    endforeach()
endfunction()
