cmake_minimum_required(VERSION 3.25)
# Fails the build when a file includes something its layer may not use: a
# header of a layer its own does not link, or any Qt header outside QtCore in
# a layer that must build without a display. Run as a script on the map that
# cmake/KestalLayers.cmake writes at configure time:
#   cmake -DLAYERS=<build dir>/kestal_layers.cmake [-DROOT=<tree>] -P CheckLayers.cmake
# ROOT checks another tree than the one the map was written for.

include("${LAYERS}")
if(DEFINED ROOT)
  set(root "${ROOT}")
endif()

set(failures "")
foreach(layer IN LISTS layers)
  string(MAKE_C_IDENTIFIER "${layer}" key)
  list(JOIN allowed_${key} "|" allowed)
  file(GLOB files "${root}/${folder_${key}}/*.h" "${root}/${folder_${key}}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
      if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
        set(header "${CMAKE_MATCH_1}")
        if(header MATCHES "/" AND NOT header MATCHES "^(${allowed})/")
          list(APPEND failures "${file}: ${layer} may not include \"${header}\"")
        endif()
      elseif(layer IN_LIST display_free AND line MATCHES "#[ \t]*include[ \t]*<(Qt[A-Za-z]*/)?(Q[A-Za-z]+)>")
        set(module "${CMAKE_MATCH_1}")
        set(name "${CMAKE_MATCH_2}")
        if((module AND NOT module STREQUAL "QtCore/") OR NOT EXISTS "${qtcore_dir}/${name}")
          list(APPEND failures "${file}: ${layer} builds without a display and may not include <${module}${name}>")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "Layer rules broken:\n${text}")
endif()
