# Site plans, second part: the site-plan collection, items, site items, item
# attributes and the log classes (log links, log pages, logs, site-plan log
# links). Included by siteplans/CMakeLists.txt; the classes join the library
# target corvane_stage of core/.
target_sources(corvane_stage PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/reader_collection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/site_plans.cpp
  ${CMAKE_CURRENT_LIST_DIR}/item.cpp
  ${CMAKE_CURRENT_LIST_DIR}/site_item.cpp
  ${CMAKE_CURRENT_LIST_DIR}/item_attribute.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log_link.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log_page.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/site_plan_log_link.cpp)

if(TARGET zv_testing)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/tests2)
endif()
