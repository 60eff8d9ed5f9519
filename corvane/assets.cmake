# The embedded interface: the npm build of corvane/ui into the build tree,
# then corvane-asset-gen turns its output into the asset table that
# corvane_gui compiles in. The npm packages come from scripts/setup (`npm ci`
# in corvane/ui); the build itself runs offline.

find_program(CORVANE_NPM npm REQUIRED)
pkg_check_modules(BROTLI_ENC REQUIRED IMPORTED_TARGET libbrotlienc)
pkg_check_modules(BROTLI_DEC REQUIRED IMPORTED_TARGET libbrotlidec)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)

set(CV_UI_DIR ${CMAKE_CURRENT_SOURCE_DIR}/ui)
set(CV_UI_OUT ${CMAKE_CURRENT_BINARY_DIR}/ui-dist)
set(CV_UI_STAMP ${CMAKE_CURRENT_BINARY_DIR}/ui-dist.stamp)
file(GLOB_RECURSE CV_UI_SOURCES CONFIGURE_DEPENDS ${CV_UI_DIR}/src/*)
list(FILTER CV_UI_SOURCES EXCLUDE REGEX "\\.test\\.tsx?$")

add_custom_command(
  OUTPUT ${CV_UI_STAMP}
  COMMAND sh -c "test -d node_modules || { echo 'corvane/ui/node_modules is missing: run scripts/setup' >&2; exit 1; }"
  COMMAND ${CORVANE_NPM} run --silent build -- --outDir ${CV_UI_OUT} --emptyOutDir --logLevel warn
  COMMAND ${CMAKE_COMMAND} -E touch ${CV_UI_STAMP}
  WORKING_DIRECTORY ${CV_UI_DIR}
  DEPENDS ${CV_UI_SOURCES} ${CV_UI_DIR}/index.html ${CV_UI_DIR}/package.json ${CV_UI_DIR}/package-lock.json
          ${CV_UI_DIR}/vite.config.ts ${CV_UI_DIR}/tsconfig.json
  COMMENT "Building the interface (npm run build)"
  VERBATIM)

add_executable(corvane_asset_gen tools/corvane_asset_gen.cpp)
set_target_properties(corvane_asset_gen PROPERTIES OUTPUT_NAME corvane-asset-gen)
target_include_directories(corvane_asset_gen PRIVATE include)
target_link_libraries(corvane_asset_gen PRIVATE PkgConfig::BROTLI_ENC PkgConfig::SODIUM)

set(CV_ASSET_CPP ${CMAKE_CURRENT_BINARY_DIR}/embedded_assets.cpp)
set(CV_ASSET_BIN ${CMAKE_CURRENT_BINARY_DIR}/embedded_assets.bin)
add_custom_command(
  OUTPUT ${CV_ASSET_CPP} ${CV_ASSET_BIN}
  COMMAND corvane_asset_gen ${CV_UI_OUT} ${CV_ASSET_CPP} ${CV_ASSET_BIN}
  DEPENDS corvane_asset_gen ${CV_UI_STAMP}
  COMMENT "Generating the embedded asset table"
  VERBATIM)
# The source pulls the bodies in with .incbin: it is compiled again when they change.
set_source_files_properties(${CV_ASSET_CPP} PROPERTIES OBJECT_DEPENDS ${CV_ASSET_BIN})
target_sources(corvane_gui PRIVATE ${CV_ASSET_CPP})
target_link_libraries(corvane_gui PRIVATE PkgConfig::BROTLI_DEC)
target_link_libraries(corvane_window PRIVATE PkgConfig::BROTLI_DEC)

# The interface's own tests (Vitest), offline over the installed packages.
add_test(NAME corvane_ui_tests COMMAND ${CORVANE_NPM} test --silent WORKING_DIRECTORY ${CV_UI_DIR})
# The browser tests and the interface's own run for a minute or more each:
# they start before the quick ones (after the real-window chain, see
# window_tests.cmake), so that the quick ones fill the cores at the end.
set(_cv_long_test_cost 100)
set_tests_properties(corvane_ui_tests PROPERTIES LABELS corvane_ui_tests ENVIRONMENT "CI=true;NO_COLOR=1"
                     COST ${_cv_long_test_cost})

# The built interface in the system's Chromium, with fixtures the program
# makes from the shared replays at test time; screenshots go to artifacts/.
find_program(CORVANE_NODE node)
if(CORVANE_NODE AND TARGET corvane_metrics_tool)
  set(_cv_e2e_args ${CV_UI_DIR}/e2e/run.mjs --dist ${CV_UI_OUT} --corvane $<TARGET_FILE:corvane_exe>
                   --metrics $<TARGET_FILE:corvane_metrics_tool> --replays ${CORVANE_REPLAY_DIR}
                   --artifacts ${CMAKE_BINARY_DIR}/artifacts --payload-cache ${CMAKE_BINARY_DIR}/e2e-payloads)
  add_test(NAME corvane_ui_e2e COMMAND ${CORVANE_NODE} ${_cv_e2e_args} --no-scenarios)
  set_tests_properties(corvane_ui_e2e PROPERTIES LABELS corvane_ui_e2e SKIP_RETURN_CODE 77 TIMEOUT 300
                       COST ${_cv_long_test_cost})
  # Each page's browser checks, one test per scenario file.
  file(GLOB _cv_e2e_scenarios CONFIGURE_DEPENDS ${CV_UI_DIR}/e2e/scenarios/*.mjs)
  foreach(_cv_scenario IN LISTS _cv_e2e_scenarios)
    get_filename_component(_cv_scenario_name ${_cv_scenario} NAME_WE)
    add_test(NAME corvane_ui_e2e.${_cv_scenario_name} COMMAND ${CORVANE_NODE} ${_cv_e2e_args} --only ${_cv_scenario_name}.mjs)
    set_tests_properties(corvane_ui_e2e.${_cv_scenario_name} PROPERTIES LABELS corvane_ui_e2e SKIP_RETURN_CODE 77
                         TIMEOUT 600 COST ${_cv_long_test_cost})
  endforeach()
endif()

# The table's tests check its script hashes against their own SHA-256.
if(TARGET corvane_gui_tests)
  target_link_libraries(corvane_gui_tests PRIVATE PkgConfig::SODIUM)
endif()
