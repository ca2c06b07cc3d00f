# pallendo_suite_tests(<target> [BROWSER <gtest filter>] [ENVIRONMENT <VAR=value...>]
#                      [PROPERTIES <ctest properties...>])
# Registers the test binary <target> with ctest one suite at a time: each suite's cases run in one
# process. Starting a test process costs a noticeable share of a case (the Qt and FFmpeg libraries
# are loaded and relocated, an application object is made, more so under the sanitizers), so one
# process per suite instead of one per case saves most of that while the suites still spread over
# the cores. The suites are listed by the binary itself when ctest starts, as gtest_discover_tests
# does, and listed again only when the binary changes. The cases BROWSER names (those that start a
# Qt WebEngine view) run apart from the rest of their suite with ASAN_OPTIONS relaxed for Chromium.
function(pallendo_suite_tests target)
    cmake_parse_arguments(ARG "" "BROWSER" "ENVIRONMENT;PROPERTIES" ${ARGN})
    set(binary "$<TARGET_FILE:${target}>")
    set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
    set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
    set(properties "")
    foreach(property IN LISTS ARG_PROPERTIES)
        string(APPEND properties " [==[${property}]==]")
    endforeach()
    if(ARG_ENVIRONMENT)
        # One value that holds the whole list.
        string(APPEND properties " ENVIRONMENT [==[${ARG_ENVIRONMENT}]==]")
    endif()
    file(GENERATE OUTPUT "${include_file}" CONTENT
"if(NOT EXISTS [==[${binary}]==])
    add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
    return()
endif()
if(NOT EXISTS [==[${list_file}]==] OR NOT [==[${list_file}]==] IS_NEWER_THAN [==[${binary}]==]
   OR NOT [==[${list_file}]==] IS_NEWER_THAN [==[${CMAKE_SOURCE_DIR}/cmake/SuiteTestsList.cmake]==])
    set(PALLENDO_BINARY [==[${binary}]==])
    set(PALLENDO_WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])
    set(PALLENDO_LIST_FILE [==[${list_file}]==])
    set(PALLENDO_BROWSER [==[${ARG_BROWSER}]==])
    set(PALLENDO_PROPERTIES [===[${properties}]===])
    include([==[${CMAKE_SOURCE_DIR}/cmake/SuiteTestsList.cmake]==])
endif()
include([==[${list_file}]==])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
