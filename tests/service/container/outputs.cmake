# The outputs of the service (reports, charts, icons, filters) through zeep
# against the real daemon, with cubes the desktop's writer laid out.
add_executable(cube_layout_tool ${CMAKE_CURRENT_LIST_DIR}/support/cube_layout_tool.cpp)
target_link_libraries(cube_layout_tool PRIVATE plx_workspace plx_slice plx_db)
plx_command_test(service.container.outputs
                 COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/clients/outputs_test.py
                         $<TARGET_FILE:Pellandrix2Services> $<TARGET_FILE:cube_layout_tool>
                 LABELS service.container)
# The answers of the service with the cube pool and the login cache on are
# those with both off, call by call.
plx_command_test(service.container.pool_equivalence
                 COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/clients/pool_equivalence_test.py
                         $<TARGET_FILE:Pellandrix2Services> $<TARGET_FILE:cube_layout_tool>
                 LABELS service.container THREADS)
# The outputs as a reader sees them: pies of losses, unique member names,
# Chinese and Japanese texts, long headers and filters no record passes.
plx_command_test(service.container.outputs_read
                 COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/clients/outputs_read_test.py
                         $<TARGET_FILE:Pellandrix2Services> $<TARGET_FILE:cube_layout_tool>
                 LABELS service.container)
# The printed forms and charts show whole what they exist to show: values
# and labels, column totals, every measure, why a chart is empty.
plx_command_test(service.container.outputs_whole
                 COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/clients/outputs_whole_test.py
                         $<TARGET_FILE:Pellandrix2Services> $<TARGET_FILE:cube_layout_tool>
                 LABELS service.container)
# Stored layouts with numbers out of range: that cube answers empty, the
# reason in the log, and every other cube as before.
plx_command_test(service.container.stored_layout
                 COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/clients/stored_layout_test.py
                         $<TARGET_FILE:Pellandrix2Services> $<TARGET_FILE:cube_layout_tool>
                 LABELS service.container)
# Grids larger than a page print whole: row headers wider than the page,
# column headers taller than it, a member of 40,000 characters.
plx_command_test(service.container.outputs_pages
                 COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/clients/outputs_pages_test.py
                         $<TARGET_FILE:Pellandrix2Services> $<TARGET_FILE:cube_layout_tool>
                 LABELS service.container)
