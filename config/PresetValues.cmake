# Writes the ZEL_ cache variables of one configure preset of CMakePresets.json
# as a values file for `cmake -C`, so that a build outside the presets (the
# package's) is given the same values:
#   cmake -DPRESET=demo -DVALUES=out.cmake -P config/PresetValues.cmake
file(READ ${CMAKE_CURRENT_LIST_DIR}/../CMakePresets.json presets)
string(JSON preset_count LENGTH "${presets}" configurePresets)
math(EXPR last_preset "${preset_count} - 1")
foreach(index RANGE ${last_preset})
  string(JSON name GET "${presets}" configurePresets ${index} name)
  if(name STREQUAL PRESET)
    string(JSON variables GET "${presets}" configurePresets ${index} cacheVariables)
  endif()
endforeach()
if(NOT DEFINED variables)
  message(FATAL_ERROR "No configure preset named ${PRESET} with its own cache variables")
endif()

string(JSON variable_count LENGTH "${variables}")
math(EXPR last_variable "${variable_count} - 1")
set(lines "")
foreach(index RANGE ${last_variable})
  string(JSON variable MEMBER "${variables}" ${index})
  if(variable MATCHES "^ZEL_")
    string(JSON value GET "${variables}" ${variable})
    string(APPEND lines "set(${variable} [==[${value}]==] CACHE STRING \"\")\n")
  endif()
endforeach()
file(WRITE ${VALUES} "${lines}")
