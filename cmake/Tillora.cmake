# Build helpers shared by every folder: compiler settings, ccache, the two kinds of library
# (logic without Widgets, ui with Widgets) and the test programs.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # Precompiled headers need these relaxations to hit the cache.
  set(_tillora_launcher ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${_tillora_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_tillora_launcher})
endif()

# Warnings: one policy for every target of the tree. The ci preset makes them errors, so a new
# warning stops the build where it was written.
option(TILLORA_WERROR "Treat compiler warnings as errors" OFF)
add_compile_options(-Wall -Wextra -Wno-unused-parameter)
if(TILLORA_WERROR)
  add_compile_options(-Werror)
endif()
add_compile_definitions(QT_NO_KEYWORDS)

if(TILLORA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TILLORA_FUZZ needs clang (use the fuzz preset)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(TILLORA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Qt headers dominate compile time on two cores; each big target precompiles them.
set(TILLORA_PCH_LOGIC
  <QtCore/QString> <QtCore/QStringList> <QtCore/QList> <QtCore/QHash> <QtCore/QDir>
  <QtCore/QFile> <QtCore/QFileInfo> <QtCore/QDate> <QtCore/QDateTime> <QtCore/QObject>
  <QtCore/QVariant> <QtXml/QDomDocument> <functional> <memory> <string> <vector>)
set(TILLORA_PCH_UI ${TILLORA_PCH_LOGIC} <QtWidgets/QWidget> <QtWidgets/QDialog>
  <QtWidgets/QLabel> <QtWidgets/QPushButton> <QtWidgets/QApplication>)

set(TILLORA_LOGIC_QT Qt6::Core Qt6::Gui Qt6::Sql Qt6::Network Qt6::Xml)

# tillora_logic_library(name SOURCES ... [LIBS ...])
# A logic library never links Qt Widgets: code in it must stay reachable by headless tests.
function(tillora_logic_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${TILLORA_LOGIC_QT} ${ARG_LIBS})
  target_precompile_headers(${name} PRIVATE ${TILLORA_PCH_LOGIC})
  foreach(lib IN LISTS ARG_LIBS)
    if(lib STREQUAL "Qt6::Widgets")
      message(FATAL_ERROR "${name} is a logic library and must not link Qt Widgets")
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY TILLORA_LOGIC_LIBRARIES ${name})
endfunction()

# Collects into `out_var` every target `target` links, directly or through other targets.
function(_tillora_link_closure target out_var)
  set(seen "")
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(aliased ${current} ALIASED_TARGET)
    if(aliased)
      list(APPEND pending ${aliased})
    endif()
    get_target_property(type ${current} TYPE)
    set(props INTERFACE_LINK_LIBRARIES)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      list(APPEND props LINK_LIBRARIES)
    endif()
    foreach(prop IN LISTS props)
      get_target_property(links ${current} ${prop})
      if(links)
        foreach(link IN LISTS links)
          # $<LINK_ONLY:x> and similar wrappers name a target too.
          string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
          list(APPEND pending ${link})
        endforeach()
      endif()
    endforeach()
  endwhile()
  set(${out_var} ${seen} PARENT_SCOPE)
endfunction()

# Run once every folder is read: a logic library may not reach Qt Widgets through any library it
# links, not only through its own list.
function(_tillora_check_logic_libraries)
  get_property(libraries GLOBAL PROPERTY TILLORA_LOGIC_LIBRARIES)
  foreach(lib IN LISTS libraries)
    _tillora_link_closure(${lib} closure)
    if("Qt6::Widgets" IN_LIST closure OR "Qt::Widgets" IN_LIST closure)
      message(FATAL_ERROR "${lib} is a logic library and must not reach Qt Widgets through the libraries it links")
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL _tillora_check_logic_libraries)

# tillora_ui_library(name SOURCES ... [LIBS ...]): windows of one area, over its logic library.
function(tillora_ui_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC Qt6::Widgets ${ARG_LIBS})
  target_precompile_headers(${name} PRIVATE ${TILLORA_PCH_UI})
endfunction()
