# The viewer's rooms as libraries that can only see downward.
#
# Sources include headers by their path below src/ ("Core/Scene.h"), and src/
# itself is on no room's include path. Each room compiles against an include
# root of its own in the build tree (rooms/<room>/), which holds links to the
# headers of that room and of the rooms below it, and to nothing else: an
# include of a higher room's header fails to build. The few headers that the
# system's design makes a lower room include from a higher one are named in
# the room's FORCED list, each with its reason where the room is declared.
#
# nadro_check_includes (below) closes the remaining doors: no "../" includes,
# and no quoted include that names a folder other than a room's top folder,
# since a path relative to the including file would bypass the roots.

set(NADRO_ROOMS_ROOT ${CMAKE_BINARY_DIR}/rooms)
set(NADRO_ROOM_NAMES "")

# The headers of a room: the .h files directly in its folder, as paths below
# src/ (a sub-folder is a room of its own).
function(nadro_room_headers dir out)
  if("${dir}" STREQUAL "")
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${NADRO_SOURCE_ROOT} ${NADRO_SOURCE_ROOT}/*.h)
  else()
    file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${NADRO_SOURCE_ROOT} ${NADRO_SOURCE_ROOT}/${dir}/*.h)
  endif()
  set(${out} ${headers} PARENT_SCOPE)
endfunction()

# nadro_room(NAME name DIR folder-below-src [SEES room...] [FORCED header...]
#            [EXCLUDE source...])
# An OBJECT library nadro_<name> of the folder's .cpp files, compiled against
# rooms/<name>/: the headers of the folder, of every room in SEES (rooms
# declared before, which it links), and the FORCED headers of higher rooms.
function(nadro_room)
  # PARSE_ARGV keeps an empty DIR (a room at the top of src/).
  cmake_parse_arguments(PARSE_ARGV 0 ROOM "" "NAME;DIR" "SEES;FORCED;EXCLUDE")
  set(root ${NADRO_ROOMS_ROOT}/${ROOM_NAME})
  file(REMOVE_RECURSE ${root})
  nadro_room_headers("${ROOM_DIR}" own)
  set(visible ${own} ${ROOM_FORCED})
  foreach(lower ${ROOM_SEES})
    if(NOT lower IN_LIST NADRO_ROOM_NAMES)
      message(FATAL_ERROR "room ${ROOM_NAME} sees ${lower}, which is not declared below it")
    endif()
    get_property(lower_dir GLOBAL PROPERTY NADRO_ROOM_DIR_${lower})
    get_property(lower_forced GLOBAL PROPERTY NADRO_ROOM_FORCED_${lower})
    nadro_room_headers("${lower_dir}" lower_headers)
    # A room's local header and its test hooks are its own (and the tests').
    list(FILTER lower_headers EXCLUDE REGEX "(Local|TestHooks)\\.h$")
    # A lower room's headers include its forced ones: those come along.
    list(APPEND visible ${lower_headers} ${lower_forced})
  endforeach()
  list(REMOVE_DUPLICATES visible)
  foreach(header ${visible})
    if(NOT EXISTS ${NADRO_SOURCE_ROOT}/${header})
      message(FATAL_ERROR "room ${ROOM_NAME}: no header ${header}")
    endif()
    get_filename_component(parent ${root}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${NADRO_SOURCE_ROOT}/${header} ${root}/${header} SYMBOLIC)
  endforeach()

  if("${ROOM_DIR}" STREQUAL "")
    file(GLOB sources CONFIGURE_DEPENDS ${NADRO_SOURCE_ROOT}/*.cpp)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${NADRO_SOURCE_ROOT}/${ROOM_DIR}/*.cpp)
  endif()
  foreach(excluded ${ROOM_EXCLUDE})
    list(REMOVE_ITEM sources ${NADRO_SOURCE_ROOT}/${excluded})
  endforeach()
  add_library(nadro_${ROOM_NAME} OBJECT ${sources})
  target_include_directories(nadro_${ROOM_NAME} PRIVATE ${root})
  # Linked downward only: usage requirements of the rooms below.
  foreach(lower ${ROOM_SEES})
    target_link_libraries(nadro_${ROOM_NAME} PRIVATE nadro_${lower})
  endforeach()
  add_dependencies(nadro_${ROOM_NAME} nadro_check_includes)

  set_property(GLOBAL PROPERTY NADRO_ROOM_DIR_${ROOM_NAME} "${ROOM_DIR}")
  set_property(GLOBAL PROPERTY NADRO_ROOM_FORCED_${ROOM_NAME} "${ROOM_FORCED}")
  list(APPEND NADRO_ROOM_NAMES ${ROOM_NAME})
  set(NADRO_ROOM_NAMES ${NADRO_ROOM_NAMES} PARENT_SCOPE)
endfunction()

# Runs the include check over every source folder of the project at each
# build, before any room compiles.
function(nadro_include_check)
  add_custom_target(nadro_check_includes
    COMMAND ${CMAKE_COMMAND} -DNADRO_SOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/CheckIncludes.cmake
    COMMENT "Checking that every include names a room's header"
    VERBATIM)
endfunction()
