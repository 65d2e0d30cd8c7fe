# clavis_layer(NAME FOLDER DEPS...): records that library NAME is the folder FOLDER
# (below the source tree) and may use its own headers and those of the folders of
# the DEPS that are layers too, with what they may use. cmake/CheckIncludes.cmake
# holds every folder to it.
function(clavis_layer name folder)
  set(allowed ${folder})
  foreach(dep ${ARGN})
    get_property(dep_allowed GLOBAL PROPERTY CLAVIS_LAYER_ALLOWED_${dep})
    list(APPEND allowed ${dep_allowed})
  endforeach()
  list(REMOVE_DUPLICATES allowed)
  set_property(GLOBAL PROPERTY CLAVIS_LAYER_ALLOWED_${name} ${allowed})
  string(REPLACE ";" "," listed "${allowed}")
  set_property(GLOBAL APPEND PROPERTY CLAVIS_LAYERS "${folder}=${listed}")
endfunction()

# clavis_module(NAME DIR DEPS...): a static library of every .cpp under DIR, so
# adding a class needs no CMake edit. The optional backends' folders
# (CLAVIS_OPTIONAL_BACKEND_DIRS, below DIR) are left out: each is a library of its
# own (clavis_backend), as are the files in CLAVIS_OPTIONAL_BACKEND_FILES. DIR is a
# layer (clavis_layer) that may use what DEPS may.
function(clavis_module name dir)
  get_filename_component(absolute "${dir}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  file(RELATIVE_PATH folder "${CMAKE_SOURCE_DIR}" "${absolute}")
  clavis_layer(${name} ${folder} ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  foreach(optional ${CLAVIS_OPTIONAL_BACKEND_DIRS})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${optional}/")
  endforeach()
  foreach(optional ${CLAVIS_OPTIONAL_BACKEND_FILES})
    list(REMOVE_ITEM sources "${CMAKE_CURRENT_SOURCE_DIR}/${optional}")
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    # Not written yet: headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# clavis_backend(NAME SOURCES DEPS...): one backend (a folder, or the list of
# its files) as a static library.
function(clavis_backend name sources)
  set(files)
  foreach(source ${sources})
    if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${source}")
      file(GLOB_RECURSE found CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${source}/*.cpp")
      list(APPEND files ${found})
    else()
      list(APPEND files "${CMAKE_CURRENT_SOURCE_DIR}/${source}")
    endif()
  endforeach()
  add_library(${name} STATIC ${files})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# clavis_test(NAME DIR DEPS...): one gtest executable of every .cpp under DIR.
function(clavis_test name dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE CLAVIS_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
                                             CLAVIS_BINARY_PATH="$<TARGET_FILE:clavis>")
  add_dependencies(${name} clavis)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy\\;SDL_AUDIODRIVER=dummy")
endfunction()
