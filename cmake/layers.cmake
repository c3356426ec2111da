# The layers of src/: which folders each folder may include and link, lowest
# first. A folder may use only folders listed before it, so no arrow runs back
# up and no circle can form. fx_layer() links a folder's library to exactly
# these and checks its includes at every build (cmake/check_layer.cmake).
set(FX_LAYERS platform numeric program testing audio gpu scene app tools)
set(FX_LAYER_platform "")
set(FX_LAYER_numeric "")  # the same transcendental functions on every machine
set(FX_LAYER_program platform)
set(FX_LAYER_testing program platform)  # the tests' support; nothing of the product uses it
set(FX_LAYER_audio program platform numeric)
set(FX_LAYER_gpu program platform numeric)
set(FX_LAYER_scene program numeric)
set(FX_LAYER_app audio gpu scene program platform numeric)
set(FX_LAYER_tools app audio gpu scene program platform numeric)

set(_seen "")
foreach(layer IN LISTS FX_LAYERS)
  foreach(dep IN LISTS FX_LAYER_${layer})
    if(NOT dep IN_LIST _seen)
      message(FATAL_ERROR "layers: ${layer} may not use ${dep}, which is not below it")
    endif()
  endforeach()
  list(APPEND _seen ${layer})
endforeach()

set(FX_LAYER_CHECK ${CMAKE_CURRENT_LIST_DIR}/check_layer.cmake)

# fx_layer(TARGET LAYER [LIBRARY...]): TARGET is the library of src/LAYER. It
# links the libraries of the layers below it that LAYER may use (fx<layer>),
# plus any LIBRARY given, and is built only when every include of src/LAYER
# names an allowed folder.
function(fx_layer target layer)
  foreach(dep IN LISTS FX_LAYER_${layer})
    target_link_libraries(${target} PUBLIC fx${dep})
  endforeach()
  if(ARGN)
    target_link_libraries(${target} PUBLIC ${ARGN})
  endif()
  set(dir ${CMAKE_SOURCE_DIR}/src/${layer})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.h ${dir}/*.cpp ${dir}/*.S)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${layer}.layer-checked)
  string(REPLACE ";" "," allowed "${FX_LAYER_${layer}}")
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DFOLDER=${dir} -DLAYER=${layer} -DALLOWED=${allowed} -P ${FX_LAYER_CHECK}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${sources} ${FX_LAYER_CHECK} ${CMAKE_SOURCE_DIR}/cmake/layers.cmake
    COMMENT "Checking the includes of src/${layer}"
    VERBATIM)
  add_custom_target(${target}_layer DEPENDS ${stamp})
  add_dependencies(${target} ${target}_layer)
endfunction()
