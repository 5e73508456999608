# `cmake --install`: the SDK and the player.
#
#   <prefix>/lib/libTrevask.so, libVorpex.so        the two libraries (component sdk)
#   <prefix>/include/qor/...                        their public headers, in the source
#                                                   tree's layout (`#include
#                                                   "media_engine/api/Vorpex.h"`)
#   <prefix>/lib/pkgconfig/trevask.pc, vorpex.pc    `pkg-config --cflags --libs trevask vorpex`
#   <prefix>/lib/qorplayer/                         the player (component player): the
#                                                   program with its own copies of the
#                                                   libraries and the files it finds beside
#                                                   itself; its settings and password file
#                                                   are written there too
#   <prefix>/bin/QORPlayer                          a link to the program
#
# Every installed binary looks for the libraries in its own folder ($ORIGIN): the player's
# disk reader build switch replaces the copy beside the program, never the SDK's.

# The public headers, and every header of the source tree they include (followed through
# their quoted includes), installed with their paths.
set(QOR_PUBLIC_HEADERS
  disk_reader/api/Trevask.h
  disk_reader/api/TrevaskSearch.h
  disk_reader/api/TrevaskClient.h
  media_engine/api/Vorpex.h
  media_engine/api/display_target.h)

function(qor_header_closure out)
  set(todo ${ARGN})
  set(found "")
  while(todo)
    list(POP_FRONT todo header)
    if(header IN_LIST found)
      continue()
    endif()
    list(APPEND found ${header})
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${header})
    file(STRINGS ${CMAKE_SOURCE_DIR}/${header} lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" included "${line}")
      if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${included})
        message(FATAL_ERROR "${header} includes ${included}, which is not a path from the source tree's root")
      endif()
      list(APPEND todo ${included})
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

qor_header_closure(QOR_INSTALLED_HEADERS ${QOR_PUBLIC_HEADERS})
foreach(header ${QOR_INSTALLED_HEADERS})
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${CMAKE_SOURCE_DIR}/${header} DESTINATION include/qor/${folder} COMPONENT sdk)
endforeach()

set_target_properties(Trevask Vorpex PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS Trevask Vorpex LIBRARY DESTINATION lib COMPONENT sdk)
foreach(pc trevask vorpex)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/pkgconfig/${pc}.pc.in ${CMAKE_BINARY_DIR}/pkgconfig/${pc}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/pkgconfig/${pc}.pc DESTINATION lib/pkgconfig COMPONENT sdk)
endforeach()

if(TARGET QORPlayer)
  set(QOR_PLAYER_FOLDER lib/qorplayer)
  set_target_properties(QORPlayer PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS QORPlayer RUNTIME DESTINATION ${QOR_PLAYER_FOLDER} COMPONENT player)
  install(TARGETS Trevask Vorpex LIBRARY DESTINATION ${QOR_PLAYER_FOLDER} COMPONENT player)
  # The disk reader's builds per record type, which the player switches between.
  foreach(build Trevask1 Trevask2)
    if(TARGET ${build})
      install(TARGETS ${build} LIBRARY DESTINATION ${QOR_PLAYER_FOLDER}/lib COMPONENT player)
    endif()
  endforeach()
  # The map page with its scripts, as the build puts it beside the program.
  if(TARGET qor_map_page)
    install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/map DESTINATION ${QOR_PLAYER_FOLDER} COMPONENT player)
  endif()
  install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    file(MAKE_DIRECTORY \"\${bin}\")
    file(CREATE_LINK ../${QOR_PLAYER_FOLDER}/QORPlayer \"\${bin}/QORPlayer\" SYMBOLIC)
    message(STATUS \"Installing: \${bin}/QORPlayer -> ../${QOR_PLAYER_FOLDER}/QORPlayer\")"
    COMPONENT player)
endif()
