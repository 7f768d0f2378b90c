# Shared helpers for the folder CMakeLists files.

# Path of the shared fixtures folder (real disk images, MIDI files, manuals), one level above the checkout.
get_filename_component(TESSARINE_FIXTURES "${CMAKE_SOURCE_DIR}/../shared/fixtures" ABSOLUTE)

# tessarine_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2)
# Builds one GoogleTest executable and registers each of its tests with CTest.
function(tessarine_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE TESSARINE_FIXTURES="${TESSARINE_FIXTURES}")
  gtest_discover_tests(${T_NAME}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=UTC"
    DISCOVERY_TIMEOUT 60)
endfunction()

# tessarine_add_view_test(NAME name SOURCES a.cpp LIBS lib1)
# A test of windows and widgets: its main (from tessarine_ui_test_support) makes an offscreen
# QApplication before the tests run.
function(tessarine_add_view_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} tessarine_ui_test_support GTest::gtest GTest::gmock)
  target_compile_definitions(${T_NAME} PRIVATE TESSARINE_FIXTURES="${TESSARINE_FIXTURES}")
  gtest_discover_tests(${T_NAME}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=UTC"
    DISCOVERY_TIMEOUT 60)
endfunction()
