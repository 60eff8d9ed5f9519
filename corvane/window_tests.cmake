# The real-window tests: the shell's window over a small page table of its
# own (the window probe), driven through WebKit's WebDriver under a virtual X
# server and a private session bus. The screenshot lands in
# ${CMAKE_BINARY_DIR}/artifacts/.
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
add_executable(corvane_window_probe tests/window/window_probe.cpp)
target_link_libraries(corvane_window_probe PRIVATE corvane_gui PkgConfig::BROTLI PkgConfig::WEBKIT)

find_program(CORVANE_XVFB_RUN xvfb-run)
find_program(CORVANE_DBUS_RUN_SESSION dbus-run-session)
find_program(CORVANE_WEBDRIVER WebKitWebDriver)
find_program(CORVANE_XWININFO xwininfo)
find_package(Python3 COMPONENTS Interpreter)
if(CORVANE_XVFB_RUN AND CORVANE_DBUS_RUN_SESSION AND CORVANE_WEBDRIVER AND CORVANE_XWININFO AND Python3_FOUND)
  set(_cv_window_driver ${CMAKE_CURRENT_SOURCE_DIR}/tests/window/window_test.py)
  set(_cv_window_args --probe $<TARGET_FILE:corvane_window_probe> --webdriver ${CORVANE_WEBDRIVER}
                      --artifacts ${CMAKE_BINARY_DIR}/artifacts)
  add_test(NAME corvane_window.probe_page
           COMMAND ${CORVANE_XVFB_RUN} -a -s "-screen 0 1280x1024x24" ${CORVANE_DBUS_RUN_SESSION} --
                   ${Python3_EXECUTABLE} ${_cv_window_driver} ${_cv_window_args})
  # The program's embedded interface, once its files are in the table.
  add_test(NAME corvane_window.embedded_interface
           COMMAND ${CORVANE_XVFB_RUN} -a -s "-screen 0 1280x1024x24" ${CORVANE_DBUS_RUN_SESSION} --
                   ${Python3_EXECUTABLE} ${_cv_window_driver} ${_cv_window_args} --embedded)
  # Without a display the shell says so in one line and ends non-zero.
  add_test(NAME corvane_window.no_display
           COMMAND sh -c "out=$(env -u DISPLAY -u WAYLAND_DISPLAY \"$0\" 2>&1); rc=$?; echo \"$out\"; \
                          [ $rc -ne 0 ] && [ $(echo \"$out\" | wc -l) -eq 1 ] && echo \"$out\" | grep -q 'no display'"
                   $<TARGET_FILE:corvane_window_probe>)
  # The program itself over the shared replays, one test per scenario file
  # tests/window/app_<name>_test.py (drops, delete and bulk compute are
  # app_replays); they share tests/window/app_window.py.
  #
  # One virtual X server at a time (below) makes these tests one chain of
  # about three minutes, the longest of the test run: they go first, so that
  # the other tests fill the other cores beside the chain instead of the chain
  # running alone at the end (a clean build has no timings of earlier runs,
  # and ctest would otherwise start the tests in the order they are defined).
  set(_cv_window_cost 1000)
  file(GLOB _cv_app_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/window/app_*_test.py)
  foreach(_cv_app_test IN LISTS _cv_app_tests)
    get_filename_component(_cv_app_name ${_cv_app_test} NAME_WE)
    string(REGEX REPLACE "_test$" "" _cv_app_name ${_cv_app_name})
    # The new-user walk keeps its screenshots at 1920x1080 as well.
    set(_cv_screen 1280x1024x24)
    if(_cv_app_name STREQUAL "app_newuser")
      set(_cv_screen 1920x1200x24)
    endif()
    add_test(NAME corvane_window.${_cv_app_name}
             COMMAND ${CORVANE_XVFB_RUN} -a -s "-screen 0 ${_cv_screen}" ${CORVANE_DBUS_RUN_SESSION} --
                     ${Python3_EXECUTABLE} ${_cv_app_test}
                     --corvane $<TARGET_FILE:corvane_exe> --probe $<TARGET_FILE:corvane_window_probe>
                     --replays ${CORVANE_REPLAY_DIR} --webdriver ${CORVANE_WEBDRIVER} --artifacts ${CMAKE_BINARY_DIR}/artifacts)
    set_tests_properties(corvane_window.${_cv_app_name} PROPERTIES
                         LABELS corvane_window TIMEOUT 900 SKIP_RETURN_CODE 77 RESOURCE_LOCK corvane_xvfb
                         COST ${_cv_window_cost})
  endforeach()
  set_tests_properties(corvane_window.probe_page corvane_window.embedded_interface corvane_window.no_display
                       PROPERTIES
                       LABELS corvane_window TIMEOUT 240 SKIP_RETURN_CODE 77)
  # xvfb-run picks its display number by lock files, which two runs started at
  # once can both take: one virtual X server at a time.
  set_tests_properties(corvane_window.probe_page corvane_window.embedded_interface PROPERTIES
                       RESOURCE_LOCK corvane_xvfb COST ${_cv_window_cost})
else()
  message(WARNING "the real-window tests need xvfb-run, dbus-run-session, WebKitWebDriver, xwininfo and python3 "
                  "(scripts/setup installs them); they are not registered")
endif()
