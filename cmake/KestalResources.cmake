# kestal_add_module(NAME OUTPUT DIR): builds every file below DIR into one
# binary Qt resource file named OUTPUT, placed beside the executables and
# installed into the data directory. The .qrc list is made at configure time,
# so a new file only needs a re-run of cmake (the glob is CONFIGURE_DEPENDS).
function(kestal_add_module name output dir)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE "${dir}" "${dir}/*")
  list(SORT files)
  set(qrc "${CMAKE_CURRENT_BINARY_DIR}/${name}.qrc")
  set(body "<RCC>\n  <qresource prefix=\"/\">\n")
  foreach(f IN LISTS files)
    string(APPEND body "    <file alias=\"${f}\">${dir}/${f}</file>\n")
  endforeach()
  string(APPEND body "  </qresource>\n</RCC>\n")
  file(CONFIGURE OUTPUT "${qrc}" CONTENT "${body}")
  qt_add_binary_resources(${name} "${qrc}" DESTINATION "${CMAKE_BINARY_DIR}/bin/${output}")
  install(FILES "${CMAKE_BINARY_DIR}/bin/${output}" DESTINATION "${CMAKE_INSTALL_DATADIR}/kestal")
endfunction()
