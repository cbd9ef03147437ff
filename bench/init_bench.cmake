# Bring-up timing (init_bench.cpp): metered twins of tanager-sim and
# tanager-drv, the production objects with zt_delay wrapped by a counter.
# Included from bench/CMakeLists.txt.
set(_mangled_zt_delay _Z8zt_delayl)  # void zt_delay(long)

add_executable(tanager-sim-metered ${CMAKE_SOURCE_DIR}/src/zt_platform_sim.cpp
                                   ${CMAKE_CURRENT_SOURCE_DIR}/sleep_meter.cpp)
target_link_libraries(tanager-sim-metered PRIVATE tanager_core tanager_entry tanager_simcard)
target_link_options(tanager-sim-metered PRIVATE -Wl,--wrap=${_mangled_zt_delay})

add_executable(tanager-drv-metered ${CMAKE_SOURCE_DIR}/src/zt_platform_drv.cpp
                                   ${CMAKE_CURRENT_SOURCE_DIR}/sleep_meter.cpp)
target_link_libraries(tanager-drv-metered PRIVATE tanager_core tanager_entry)
target_link_options(tanager-drv-metered PRIVATE -Wl,--wrap=${_mangled_zt_delay})

add_dependencies(init_bench tanager-sim tanager-drv tanager-sim-metered tanager-drv-metered)
if(TARGET tanager-simdrv)
  add_dependencies(init_bench tanager-simdrv)
endif()
