# Bring-up timing (init_bench.cpp): the sleep meter, preloaded into the
# unmodified programs, and the replay of their sleeps that serves as the
# yardstick. Included from bench/CMakeLists.txt.
add_library(sleep-meter SHARED ${CMAKE_CURRENT_SOURCE_DIR}/sleep_meter.cpp)
target_link_libraries(sleep-meter PRIVATE tanager_warnings dl)

add_executable(sleep_replay ${CMAKE_CURRENT_SOURCE_DIR}/sleep_replay.cpp)
target_link_libraries(sleep_replay PRIVATE tanager_warnings)

add_dependencies(init_bench tanager-sim tanager-drv tanager-lb sleep-meter sleep_replay)
if(TARGET tanager-simdrv)
  add_dependencies(init_bench tanager-simdrv)
endif()
