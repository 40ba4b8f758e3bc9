# The outputs of the service (reports, charts, icons, filters) through zeep
# against the real daemon, with cubes the desktop's writer laid out.
add_executable(cube_layout_tool ${CMAKE_CURRENT_LIST_DIR}/support/cube_layout_tool.cpp)
target_link_libraries(cube_layout_tool PRIVATE plx_slice plx_db)
plx_command_test(service.container.outputs
                 COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/clients/outputs_test.py
                         $<TARGET_FILE:Pellandrix2Services> $<TARGET_FILE:cube_layout_tool>
                 LABELS service.container)
