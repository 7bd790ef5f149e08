# The layers are held by the build, not by discipline. A library's headers
# are included as "<its folder>/<header>.h" (from the project root), and that
# path resolves only through a folder of links to the library's own headers,
# which the library gives to those that link it. So a source that includes a
# header of a library it does not link fails to compile.
#
#   zel_public_headers(<target> [HEADERS <header>…] [EXCEPT <header>…])
#
# Without HEADERS, every header of the current source folder but those
# EXCEPT names. A folder that holds several libraries names each one's.
function(zel_public_headers target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "HEADERS;EXCEPT")
  if(NOT arg_HEADERS)
    file(GLOB arg_HEADERS CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    list(REMOVE_ITEM arg_HEADERS ${arg_EXCEPT})
  endif()
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${PROJECT_BINARY_DIR}/public/${target})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${folder})
  foreach(header IN LISTS arg_HEADERS)
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${folder}/${header} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# For code built apart from the libraries it uses (an object library shared
# by a loadable module that must not link them): their headers without them.
function(zel_headers_of target)
  foreach(library IN LISTS ARGN)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>)
  endforeach()
endfunction()
