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

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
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
endfunction()

# tillora_ui_library(name SOURCES ... [LIBS ...]): windows of one area, over its logic library.
function(tillora_ui_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC Qt6::Widgets ${ARG_LIBS})
  target_precompile_headers(${name} PRIVATE ${TILLORA_PCH_UI})
endfunction()
