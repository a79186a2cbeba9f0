# The suites built for Windows and run inside Windows programs: every layer
# below the programs that is the same code on both systems, the image drive
# over the Windows platform, and the Windows platform itself. The programs'
# own suites run on the Linux test double; their Windows builds are run as
# processes by the Linux harness instead.
#
# GoogleTest comes from Debian's sources (/usr/src/googletest), built here
# with this toolchain, since no package holds it for Windows.
set(googletest_source /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${googletest_source} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
target_compile_options(gtest PRIVATE -Wno-error)
target_compile_options(gtest_main PRIVATE -Wno-error)

set(tests ${PROJECT_SOURCE_DIR}/tests)
add_library(cdkit_harness STATIC ${tests}/harness/files.cpp ${tests}/harness/in_process.cpp)
target_include_directories(cdkit_harness PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(cdkit_harness PUBLIC gtest)
target_compile_options(cdkit_harness PUBLIC -Wno-missing-field-initializers)
target_compile_definitions(cdkit_harness PUBLIC
  CDKIT_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
  CDKIT_SHARED_DIR="${PROJECT_SOURCE_DIR}/../shared")

# cdkit_add_windows_suite(NAME SOURCES... [LIBS ...]): test_NAME.exe, run
# under wine (the toolchain's emulator) in the wine session's prefix.
function(cdkit_add_windows_suite name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(test_${name} ${ARG_SOURCES} ${ARG_UNPARSED_ARGUMENTS})
  target_link_libraries(test_${name} PRIVATE cdkit_harness cdkit_common gtest_main ${ARG_LIBS})
  set_target_properties(test_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME windows.${name} COMMAND test_${name} --gtest_brief=1)
  set_tests_properties(windows.${name} PROPERTIES
    ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wine;${wine_env}"
    FIXTURES_REQUIRED wine
    LABELS windows
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endfunction()

cdkit_add_windows_suite(common ${tests}/common/numbers_test.cpp)
cdkit_add_windows_suite(cd ${tests}/cd/address_test.cpp ${tests}/cd/subchannel_test.cpp LIBS cdkit_cd)
cdkit_add_windows_suite(ecc ${tests}/ecc/modes_test.cpp ${tests}/ecc/fixtures_test.cpp
  ${tests}/ecc/reference_encoder.cpp LIBS cdkit_ecc)
cdkit_add_windows_suite(vdrive ${tests}/vdrive/subchannel_test.cpp ${tests}/vdrive/image_test.cpp
  ${tests}/vdrive/drive_test.cpp ${tests}/vdrive/test_images.cpp
  ${tests}/vdrive/chd_written_test.cpp LIBS cdkit_vdrive cdkit_ecc cdkit_os)
cdkit_add_windows_suite(vdrive_platform ${tests}/vdrive/image_pass_through_test.cpp
  ${tests}/vdrive/test_images.cpp LIBS cdkit_host)
cdkit_add_windows_suite(transport ${tests}/transport/transport_test.cpp
  ${tests}/transport/aspi_route_test.cpp
  ${tests}/transport/pass_through_route_test.cpp LIBS cdkit_transport cdkit_aspi_double rawgrab_core)
cdkit_add_windows_suite(aspi ${tests}/aspi/fake_aspi_test.cpp
  ${tests}/windows/aspi_library_test.cpp LIBS cdkit_aspi_layer cdkit_aspi_double cdkit_os)
add_dependencies(test_aspi wnaspi32)
cdkit_add_windows_suite(platform_double ${tests}/platform/fake_platform_test.cpp
  ${tests}/platform/in_process_test.cpp LIBS cdkit_platform_double)
cdkit_add_windows_suite(platform_windows ${tests}/windows/windows_platform_test.cpp
  ${tests}/windows/record_layouts_ours.cpp ${tests}/windows/record_layouts_system.cpp
  ${tests}/windows/elbyecc_test.cpp LIBS cdkit_host cdkit_ecc)
add_dependencies(test_platform_windows elbyecc)

# Scripted stand-ins for ElbyECC.dll, as the Linux build makes them for
# eccprobe's process tests (tests/eccprobe/), here as DLLs.
foreach(variant scripted scripted-partial)
  string(REPLACE "-" "_" target ${variant}_elbyecc)
  add_library(${target} SHARED ${tests}/eccprobe/scripted_ecc.cpp)
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME ElbyECC SUFFIX .dll
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/${variant})
endforeach()
target_compile_definitions(scripted_partial_elbyecc PRIVATE SCRIPTED_WITHOUT_REGENERATION)
