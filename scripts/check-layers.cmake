cmake_minimum_required(VERSION 3.25)
# Dependencies run downward only: a folder includes headers of its own layer and of the layers
# it may use, none of a layer above it. Run by CTest as `layers`:
#   cmake -DROOT=<source folder> -P scripts/check-layers.cmake
# A row is a layer's folder, then the layers whose headers it may include besides its own and
# core/. A file or a header belongs to the row of the longest folder that holds it, or else to
# its top folder (convert/, app/, ...). Only "..." includes with a folder are looked at: Qt's,
# the system's and the libraries' headers are <...> includes.
set(lh_layers
  "core"
  "playlist"
  "media"
  "engine/fs"
  "engine|engine/fs"
  "update|engine|engine/fs|playlist"
  "session|update|convert|engine|engine/fs|playlist"
  "platform|engine|engine/fs")

if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set: cmake -DROOT=<source folder> -P check-layers.cmake")
endif()

set(lh_folders)
foreach(row IN LISTS lh_layers)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 folder)
  list(APPEND lh_folders ${folder})
endforeach()

# The layer of a path inside the source folder.
function(lh_layer_of path out)
  string(REGEX REPLACE "/.*$" "" layer "${path}")
  set(longest 0)
  foreach(folder IN LISTS lh_folders)
    string(LENGTH "${folder}" length)
    if(path MATCHES "^${folder}/" AND length GREATER longest)
      set(layer ${folder})
      set(longest ${length})
    endif()
  endforeach()
  set(${out} ${layer} PARENT_SCOPE)
endfunction()

set(failures)
foreach(row IN LISTS lh_layers)
  string(REPLACE "|" ";" allowed "${row}")
  list(GET allowed 0 folder)
  list(APPEND allowed core)
  file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  foreach(file IN LISTS files)
    lh_layer_of(${file} owner)
    if(NOT owner STREQUAL folder)
      continue() # checked by the row of its own folder
    endif()
    file(STRINGS ${ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" header "${line}")
      lh_layer_of(${header} layer)
      if(NOT layer IN_LIST allowed)
        list(APPEND failures "${file} includes \"${header}\" (${folder}/ may use ${allowed})")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "An include runs up a layer:\n  ${text}")
endif()
list(JOIN lh_folders ", " text)
message(STATUS "No include runs up a layer (${text})")
