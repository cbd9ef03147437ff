# nlohmann-json (Debian nlohmann-json3-dev): header-only and the same for
# every architecture, so the host's package serves the carrier's cross build
# too. The cross build searches /usr/powerpc-linux-gnu only and must not see
# the rest of the host's /usr/include: it reaches the headers through a
# folder of the build tree that holds nothing but a link to them.
add_library(tanager_json INTERFACE)
if(NOT CMAKE_CROSSCOMPILING)
  find_package(nlohmann_json 3 REQUIRED)
  target_link_libraries(tanager_json INTERFACE nlohmann_json::nlohmann_json)
else()
  find_path(TANAGER_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(_json_dir ${CMAKE_BINARY_DIR}/nlohmann-json-include)
  file(MAKE_DIRECTORY ${_json_dir})
  file(CREATE_LINK ${TANAGER_JSON_INCLUDE}/nlohmann ${_json_dir}/nlohmann SYMBOLIC)
  target_include_directories(tanager_json SYSTEM INTERFACE ${_json_dir})
endif()
