# Where the programs and their own files go (GNUInstallDirs): the programs in bin, the shared
# libraries they load at run time in lib/<arch>/tillora, shipped files in share/tillora. The
# build tree keeps the same layout, so the programs find their files relative to their own folder
# in both places and no build-tree path is compiled in.
include(GNUInstallDirs)

foreach(dir BINDIR LIBDIR DATADIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    message(FATAL_ERROR "CMAKE_INSTALL_${dir} must be relative to the prefix: the programs find their files "
                        "relative to their own folder")
  endif()
endforeach()

set(TILLORA_INSTALL_LIBDIR ${CMAKE_INSTALL_LIBDIR}/tillora)
set(TILLORA_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/tillora)
# GNUInstallDirs would name it after the project, with a capital letter; Debian wants the package's name.
set(TILLORA_INSTALL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/tillora)

file(RELATIVE_PATH TILLORA_LIBRARY_FOLDER_FROM_PROGRAM "/prefix/${CMAKE_INSTALL_BINDIR}"
     "/prefix/${TILLORA_INSTALL_LIBDIR}")
file(RELATIVE_PATH TILLORA_SHARE_FOLDER_FROM_PROGRAM "/prefix/${CMAKE_INSTALL_BINDIR}"
     "/prefix/${TILLORA_INSTALL_DATADIR}")

# tillora_program(target): a program that is installed, built into the tree's bin folder.
function(tillora_program target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${CMAKE_INSTALL_BINDIR})
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# tillora_runtime_library(target): a shared library the programs load by path at run time.
function(tillora_runtime_library target)
  set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${TILLORA_INSTALL_LIBDIR})
  install(TARGETS ${target} LIBRARY DESTINATION ${TILLORA_INSTALL_LIBDIR})
endfunction()
