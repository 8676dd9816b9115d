# The memory view of the "Erweitert" tab: grid model, cell drawing and the logic of when it is filled.
# Included by main/CMakeLists.txt and by tests/main/CMakeLists.txt; the guard below makes the second
# inclusion a no-op.
if(NOT TARGET quarzel_memview)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  add_library(quarzel_memview STATIC
    ${CMAKE_CURRENT_LIST_DIR}/memory_view_model.cpp
    ${CMAKE_CURRENT_LIST_DIR}/memory_view_delegate.cpp
    ${CMAKE_CURRENT_LIST_DIR}/memory_view_grid.cpp
    ${CMAKE_CURRENT_LIST_DIR}/memory_view_controller.cpp
    ${CMAKE_CURRENT_LIST_DIR}/memory_view_model.h
    ${CMAKE_CURRENT_LIST_DIR}/memory_view_delegate.h)
  set_target_properties(quarzel_memview PROPERTIES AUTOMOC ON)
  target_link_libraries(quarzel_memview PUBLIC quarzel_tools quarzel_i18n Qt6::Widgets)
endif()
