# tovi_layer_include(<target> <layer-name> <source-folder>)
# Makes <source-folder> includable as "<layer-name>/..." for <target> and whoever links it,
# through a per-layer include root that holds only that one layer.
function(tovi_layer_include target layer folder)
  set(root "${CMAKE_BINARY_DIR}/include_roots/${layer}")
  file(MAKE_DIRECTORY "${root}")
  if(NOT EXISTS "${root}/${layer}")
    file(CREATE_LINK "${folder}" "${root}/${layer}" SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC "${root}")
endfunction()
