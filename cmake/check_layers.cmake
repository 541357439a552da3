# Keeps the includes of src/ pointing down the layers (the README's developer section draws them):
#   - only src/app includes a header of src/app: no page, dialog or widget includes the main
#     window, and nothing below the top includes the top;
#   - the widget kit (src/kit) includes only the kit, common and store: no page or subsystem;
#   - common and store include nothing of the widget kit.
# Run as: cmake -DSOURCE_DIR=<folder holding src/> -P check_layers.cmake
# Prints every include against the rules and fails when there is one.
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers: SOURCE_DIR is not set")
endif()
file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/src/*.cpp" "${SOURCE_DIR}/src/*.h")
set(faults 0)
foreach(file IN LISTS files)
  file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" header "${line}")
    set(rule "")
    if(header MATCHES "^app/" AND NOT file MATCHES "^src/app/")
      set(rule "only src/app includes src/app")
    elseif(file MATCHES "^src/kit/" AND header MATCHES "/" AND NOT header MATCHES "^(kit|common|store)/")
      set(rule "the widget kit includes only kit, common and store")
    elseif(file MATCHES "^src/(common|store)/" AND header MATCHES "^kit/")
      set(rule "common and store include nothing of the widget kit")
    endif()
    if(rule)
      message("${file}: includes \"${header}\": ${rule}")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "check_layers: ${faults} include(s) against the layers")
endif()
