include(${CMAKE_CURRENT_LIST_DIR}/SuiteTests.cmake)

# Warnings are errors in our own code; third-party headers come in as SYSTEM.
set(PALLENDO_WARNINGS -Wall -Wextra -Werror -Wno-error=deprecated-declarations)
if(CMAKE_UNITY_BUILD)
    # A test's fixture in an anonymous namespace is fine in its own file; merged into a unit, the
    # compiler takes the file for a header and warns of it.
    list(APPEND PALLENDO_WARNINGS -Wno-subobject-linkage)
endif()


# pallendo_library(<folder> DEPENDS <libs...> [EXCLUDE <files...>])
# Builds src/<folder>/*.cpp into the static library pallendo_<folder>.
function(pallendo_library folder)
    cmake_parse_arguments(ARG "" "" "DEPENDS;EXCLUDE" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    foreach(excluded IN LISTS ARG_EXCLUDE)
        list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
    endforeach()
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    if(NOT sources)
        # A folder with nothing built yet still passes its dependencies on.
        add_library(pallendo_${folder} INTERFACE)
        target_include_directories(pallendo_${folder} INTERFACE ${CMAKE_SOURCE_DIR}/src)
        target_link_libraries(pallendo_${folder} INTERFACE ${ARG_DEPENDS})
        return()
    endif()
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    add_library(pallendo_${folder} STATIC ${sources} ${headers})
    target_include_directories(pallendo_${folder} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_compile_options(pallendo_${folder} PRIVATE ${PALLENDO_WARNINGS})
    target_link_libraries(pallendo_${folder} PUBLIC ${ARG_DEPENDS})
endfunction()

# pallendo_test(<folder> DEPENDS <libs...> [BROWSER <gtest filter>] [ENVIRONMENT <VAR=value...>])
# Builds tests/<folder>/*.cpp into test_<folder>, registered with ctest one suite at a time, each
# run offscreen with ENVIRONMENT besides.
# BROWSER names the cases that start a real Qt WebEngine view: under the sanitizers, Chromium inside
# it frees some of its own objects with the size of another type, which AddressSanitizer stops at
# (new-delete-type-mismatch) as soon as a page closes, so those cases run with that one check off
# and every other check on.
function(pallendo_test folder)
    cmake_parse_arguments(ARG "" "BROWSER" "DEPENDS;ENVIRONMENT" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.h)
    if(NOT sources)
        return()
    endif()
    add_executable(test_${folder} ${sources})
    target_compile_options(test_${folder} PRIVATE ${PALLENDO_WARNINGS})
    target_link_libraries(test_${folder} PRIVATE pallendo_test_support ${ARG_DEPENDS})
    set_target_properties(test_${folder} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    set(browser "")
    if(PALLENDO_SANITIZE)
        set(browser "${ARG_BROWSER}")
    endif()
    pallendo_suite_tests(test_${folder} BROWSER "${browser}"
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${ARG_ENVIRONMENT} PROPERTIES TIMEOUT 900)
endfunction()
