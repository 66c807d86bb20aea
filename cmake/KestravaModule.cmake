# kestrava_module(<target> [DEPS <targets>...] [TEST_DEPS <targets>...]
#                 [EXCLUDE_DIRS <dirs>...] [TEST_MAIN <target>]
#                 [NO_LEAK_CHECK <GoogleTest filter>] [SHARED])
#
# Declares the library of the calling folder. Every *.cpp below the folder
# belongs to it, except tests: files ending in _test.cpp go into the folder's
# test program <target>_tests, registered with CTest; anything under a
# testing/ subfolder (fakes and fixtures shared by the tests) goes into the
# library <target>_testing (INTERFACE when it is headers alone), which the
# test program links, and so may the test programs of the modules above.
# TEST_DEPS go to both.
# Folders that hold their own module (platform/rtl, ...) are skipped by
# listing them in EXCLUDE_DIRS. TEST_MAIN names the library with the test
# programs' main (default kestrava_testmain; UI modules take
# kestrava_uitestmain). NO_LEAK_CHECK names further tests that load the
# Firebird client and so run without the leak check, as the *Firebird* ones do.
# SHARED builds a shared library: for state that a host and the libraries it
# loads must see once per process (the COM runtime, the registry overrides).
# Registers the tests of `test_target` that match the GoogleTest filter, with
# extra test properties: one CTest test per test suite, named
# "<program>:<suite><label>", that runs the suite's tests in one process.
# (A process per test spent most of the sanitized run starting programs.)
# The tests are listed when CTest starts, as gtest_discover_tests does.
function(kestrava_discover_tests test_target filter label)
  set(properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${ARGN})
  string(MAKE_C_IDENTIFIER "${test_target}${label}" id)
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${id}_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(kx_exe [==[$<TARGET_FILE:${test_target}>]==])
set(kx_dir [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(kx_filter [==[${filter}]==])
set(kx_label [==[${label}]==])
set(kx_properties [==[${properties}]==])
set(kx_tests_file [==[${CMAKE_CURRENT_BINARY_DIR}/${id}_tests.cmake]==])
set(kx_include_file [==[${include_file}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/KestravaSuiteDiscovery.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()

# Puts the files that the system reads from its host program's folder
# ("sql_reserved_words.txt") into the calling folder's build folder, where
# the programs it builds are written.
function(kestrava_host_program_files)
  configure_file(${PROJECT_SOURCE_DIR}/core/tools/sql_reserved_words.txt
                 ${CMAKE_CURRENT_BINARY_DIR}/sql_reserved_words.txt COPYONLY)
endfunction()

# Unity builds compile a target's files in batches of this many, one
# translation unit each: most of a file's cost is the headers and the inline
# code they bring, paid once per batch instead of once per file.
option(KESTRAVA_UNITY_BUILD "Compile each target's files in batches" ON)
set(KESTRAVA_UNITY_BATCH_SIZE 8 CACHE STRING "Files per unity batch")

# A precompiled header takes 20 to 30 s to build and saves about 2 s of each
# file that uses it, so only targets with this many files get one.
set(KESTRAVA_PCH_MIN_FILES 10)

# The headers that most files of the libraries and test programs include;
# `widgets` adds Qt Widgets' common classes.
function(kestrava_common_pch_headers out widgets)
  set(headers <QString> <QStringList> <QVariant> <QDateTime> <QByteArray> <QList>
              <QHash> <QObject> <QFile> <QDir>
              <functional> <map> <memory> <optional> <string> <vector>)
  if(widgets)
    list(APPEND headers <QWidget> <QDialog> <QLabel> <QLineEdit> <QComboBox> <QCheckBox>
                        <QPushButton> <QBoxLayout> <QGroupBox> <QTabWidget>)
  endif()
  set(${out} ${headers} PARENT_SCOPE)
endfunction()

function(kestrava_unity_build target)
  if(KESTRAVA_UNITY_BUILD AND NOT KESTRAVA_FUZZ)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                          UNITY_BUILD_BATCH_SIZE ${KESTRAVA_UNITY_BATCH_SIZE})
  endif()
endfunction()

function(kestrava_module target)
  cmake_parse_arguments(KM "SHARED" "TEST_MAIN;NO_LEAK_CHECK" "DEPS;TEST_DEPS;EXCLUDE_DIRS" ${ARGN})
  if(NOT KM_TEST_MAIN)
    set(KM_TEST_MAIN kestrava_testmain)
  endif()
  file(GLOB_RECURSE all CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(dir IN LISTS KM_EXCLUDE_DIRS)
    list(FILTER all EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${dir}/")
  endforeach()
  set(tests ${all})
  list(FILTER tests INCLUDE REGEX "_test\\.cpp$")
  list(FILTER tests EXCLUDE REGEX "/testing/")
  set(helpers ${all})
  list(FILTER helpers INCLUDE REGEX "/testing/")
  set(srcs ${all})
  list(FILTER srcs EXCLUDE REGEX "(_test\\.cpp$)|(/testing/)")
  file(GLOB_RECURSE helper_headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER helper_headers INCLUDE REGEX "/testing/")
  foreach(dir IN LISTS KM_EXCLUDE_DIRS)
    list(FILTER helper_headers EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${dir}/")
  endforeach()

  if(srcs)
    if(KM_SHARED)
      add_library(${target} SHARED ${srcs})
    else()
      add_library(${target} ${srcs})
    endif()
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} ${PROJECT_SOURCE_DIR})
  kestrava_unity_build(${target})
  target_link_libraries(${target} ${scope} ${KM_DEPS})
  # clang's warnings (scripts/fuzz) differ from g++'s; only g++ fails on them.
  if(srcs AND NOT KESTRAVA_FUZZ)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  endif()
  set(widgets OFF)
  if("Qt6::Widgets" IN_LIST KM_DEPS)
    set(widgets ON)
  endif()
  list(LENGTH srcs src_count)
  # Without unity builds the sanitized build compiles every library file
  # without a precompiled header, so a file that misses an include fails there;
  # a unity batch hides that anyway, and the header saves a few per cent.
  if(src_count GREATER_EQUAL KESTRAVA_PCH_MIN_FILES AND NOT KESTRAVA_FUZZ
     AND (KESTRAVA_UNITY_BUILD OR NOT KESTRAVA_SANITIZE))
    kestrava_common_pch_headers(headers ${widgets})
    target_precompile_headers(${target} PRIVATE ${headers})
    target_compile_options(${target} PRIVATE -fpch-preprocess)
  endif()

  if(helpers)
    add_library(${target}_testing STATIC ${helpers})
    target_link_libraries(${target}_testing PUBLIC ${target} ${KM_TEST_DEPS} GTest::gmock)
    target_compile_options(${target}_testing PRIVATE -Wall -Wextra -Werror
                           $<$<CONFIG:RelWithDebInfo>:-O1>)
    target_compile_definitions(${target}_testing PRIVATE
      KESTRAVA_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/testdata"
      KESTRAVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  elseif(helper_headers)
    add_library(${target}_testing INTERFACE)
    target_link_libraries(${target}_testing INTERFACE ${target} ${KM_TEST_DEPS})
  endif()

  if(tests)
    add_executable(${target}_tests ${tests})
    kestrava_unity_build(${target}_tests)
    kestrava_host_program_files()
    target_compile_options(${target}_tests PRIVATE -Wall -Wextra -Werror)
    # GoogleTest's and Qt's headers are most of a test file's front end;
    # compiled once per test program they take about a third off it.
    # (-fpch-preprocess lets ccache cache the files that use them.)
    list(LENGTH tests test_count)
    if(test_count GREATER_EQUAL KESTRAVA_PCH_MIN_FILES AND NOT KESTRAVA_FUZZ)
      kestrava_common_pch_headers(headers ${widgets})
      target_precompile_headers(${target}_tests PRIVATE
        <gtest/gtest.h> <gmock/gmock.h> <QTemporaryDir> ${headers})
      target_compile_options(${target}_tests PRIVATE -fpch-preprocess)
    endif()
    # The code under test is optimised as shipped; the tests' own code, most
    # of it GoogleTest's expanded assertions, costs a third less to build at
    # -O1 and runs as fast.
    target_compile_options(${target}_tests PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1>)
    target_link_libraries(${target}_tests PRIVATE ${target} ${KM_TEST_DEPS}
                          ${KM_TEST_MAIN} GTest::gmock)
    if(TARGET ${target}_testing)
      target_link_libraries(${target}_tests PRIVATE ${target}_testing)
    endif()
    target_compile_definitions(${target}_tests PRIVATE
      KESTRAVA_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/testdata"
      KESTRAVA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    # The ODBC tests share one SQLite file behind the test data source. Two
    # jobs whose transactions read before they write deadlock there until the
    # driver's busy time-out, so those tests never run side by side.
    set(shared_sqlite_tests "*ODBC*:*SqlServer*")
    # With the Firebird client loaded, the leak checker's tracer crashes now
    # and then while it stops the process's threads; those tests run without
    # the leak check (the same code runs with it on the other databases).
    set(firebird_tests "*Firebird*")
    if(KM_NO_LEAK_CHECK)
      string(APPEND firebird_tests ":${KM_NO_LEAK_CHECK}")
    endif()
    kestrava_discover_tests(${target}_tests "-${shared_sqlite_tests}:${firebird_tests}" "")
    kestrava_discover_tests(${target}_tests "${shared_sqlite_tests}" ":odbc_file"
      RESOURCE_LOCK odbc_sqlite_file)
    kestrava_discover_tests(${target}_tests "${firebird_tests}-${shared_sqlite_tests}"
      ":no_leak_check" ENVIRONMENT_MODIFICATION "LSAN_OPTIONS=set:detect_leaks=0")
  endif()
endfunction()
