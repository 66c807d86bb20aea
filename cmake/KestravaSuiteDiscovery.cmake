# Run by CTest before the tests (see kestrava_discover_tests): lists the tests
# of one program that match a GoogleTest filter and registers one CTest test
# per test suite, which runs that suite's tests in one process.
#
# Expects kx_exe, kx_dir, kx_filter, kx_label, kx_properties, kx_tests_file
# and kx_include_file (the file that set them).
if(NOT EXISTS "${kx_exe}")
  get_filename_component(kx_name "${kx_exe}" NAME)
  add_test("${kx_name}_NOT_BUILT" "${kx_name}_NOT_BUILT")
  return()
endif()

if(NOT EXISTS "${kx_tests_file}" OR NOT "${kx_tests_file}" IS_NEWER_THAN "${kx_exe}"
   OR NOT "${kx_tests_file}" IS_NEWER_THAN "${CMAKE_CURRENT_LIST_FILE}"
   OR NOT "${kx_tests_file}" IS_NEWER_THAN "${kx_include_file}")
  execute_process(
    COMMAND "${kx_exe}" --gtest_list_tests "--gtest_filter=${kx_filter}"
    WORKING_DIRECTORY "${kx_dir}"
    TIMEOUT 60
    OUTPUT_VARIABLE listed
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Cannot list the tests of ${kx_exe} (${result}):\n${listed}\n${errors}")
  endif()

  # Only the comments of parameterised tests may hold a semicolon.
  string(REPLACE ";" "" listed "${listed}")
  string(REPLACE "\n" ";" lines "${listed}")
  get_filename_component(program "${kx_exe}" NAME)
  set(script "")
  set(suite "")
  set(names "")
  macro(kx_flush_suite)
    if(suite AND names)
      set(test "${program}:${suite}${kx_label}")
      string(APPEND script
        "add_test([==[${test}]==] [==[${kx_exe}]==] [==[--gtest_filter=${names}]==])\n"
        "set_tests_properties([==[${test}]==] PROPERTIES WORKING_DIRECTORY [==[${kx_dir}]==]")
      foreach(p IN LISTS kx_properties)
        string(APPEND script " [==[${p}]==]")
      endforeach()
      string(APPEND script ")\n")
    endif()
    set(names "")
  endmacro()
  foreach(line IN LISTS lines)
    string(REGEX REPLACE " *#.*$" "" line "${line}")
    if(line STREQUAL "")
      continue()
    endif()
    if(line MATCHES "^  ")
      string(STRIP "${line}" name)
      if(NOT name MATCHES "^DISABLED_")
        if(names)
          string(APPEND names ":")
        endif()
        string(APPEND names "${suite}.${name}")
      endif()
    else()
      kx_flush_suite()
      string(REGEX REPLACE "\\.$" "" suite "${line}")
      if(suite MATCHES "(^|/)DISABLED_")
        set(suite "")
      endif()
    endif()
  endforeach()
  kx_flush_suite()
  file(WRITE "${kx_tests_file}" "${script}")
endif()
include("${kx_tests_file}")
