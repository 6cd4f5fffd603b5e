# How a shipped piece leaves the tree: symbol visibility and the export-list check, install
# rules, a pkg-config file and the CMake package, and test-only builds that carry the hooks the
# shipped libraries leave out. Each library calls these after it has named its sources and links.

include(GNUInstallDirs)

# Install components. A device integrator takes runtime (and development to build against it);
# the simulated peers stay in a component of their own.
set(KIRO_COMPONENT_RUNTIME runtime)
set(KIRO_COMPONENT_DEVELOPMENT development)
set(KIRO_COMPONENT_TOOLS tools)
set(KIRO_COMPONENT_SIMULATORS simulators)

set(KIRO_PACKAGE_NAME TalvaneNative)
set(KIRO_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/${KIRO_PACKAGE_NAME})
set(KIRO_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Installed programs find the libraries beside them in the prefix; the libraries find each other
# in their own folder. The Android utility libraries' folder comes with their link options.
file(RELATIVE_PATH _kiro_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
set(KIRO_PROGRAM_RPATH "$ORIGIN/${_kiro_bin_to_lib}")
set(KIRO_LIBRARY_RPATH "$ORIGIN")
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  # The system's library folder needs no search path of its own.
  set(KIRO_PROGRAM_RPATH "")
  set(KIRO_LIBRARY_RPATH "")
endif()
set(CMAKE_INSTALL_RPATH ${KIRO_PROGRAM_RPATH})

set(KIRO_EXPORT_CHECK ${CMAKE_CURRENT_LIST_DIR}/check_exports.sh)

# Everything that installs, without the tests: what packaging needs built.
add_custom_target(shipped)

# Include folders given as source paths work in the build tree only; the installed target
# finds the same headers under the prefix's include folder.
function(_kiro_relocatable_includes target)
  set(installed ${CMAKE_INSTALL_INCLUDEDIR})
  if(ARGC GREATER 1)
    set(installed ${CMAKE_INSTALL_INCLUDEDIR}/${ARGV1})
  endif()
  get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
  if(NOT dirs)
    return()
  endif()
  set(out "")
  foreach(dir ${dirs})
    string(FIND "${dir}" "${PROJECT_SOURCE_DIR}/" in_source)
    string(FIND "${dir}" "${PROJECT_BINARY_DIR}/" in_binary)
    if(in_source EQUAL 0 OR in_binary EQUAL 0)
      list(APPEND out "$<BUILD_INTERFACE:${dir}>")
    elseif(dir IN_LIST CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
      # The compiler's own folders (cJSON's /usr/include) stay out of the installed package.
      list(APPEND out "$<BUILD_INTERFACE:${dir}>")
    else()
      list(APPEND out "${dir}")
    endif()
  endforeach()
  list(APPEND out "$<INSTALL_INTERFACE:${installed}>")
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${out}")
endfunction()

# kiro_ship_library(TARGET
#   [EXPORTS list]           committed interface; a ctest test compares the built library with it
#   [DEFAULT_VISIBILITY]     leave the library's symbols as they are (host platform pieces)
#   [NO_SOVERSION]           a library loaded by its plain file name (the JNI bridge)
#   [HEADERS dir...]         header folders installed under the prefix's include folder
#   [INCLUDE_SUBDIR dir]     ... in a folder of their own there, for headers whose names a
#                            system folder on the compiler's path holds as well
#   [EXPORT_NAME name]       the imported target's name after the package's namespace
#   [PC_NAME name] [DESCRIPTION text]
#   [PC_REQUIRES module...]  pkg-config modules a user of the library needs as well
#   [PC_CFLAGS flag...] [PC_LIBS flag...])
# A shipped library builds with hidden visibility: its public headers mark what they declare as
# exported, and nothing else leaves the library.
function(kiro_ship_library target)
  cmake_parse_arguments(ARG "DEFAULT_VISIBILITY;NO_SOVERSION" "EXPORTS;EXPORT_NAME;PC_NAME;DESCRIPTION;INCLUDE_SUBDIR"
                        "HEADERS;PC_REQUIRES;PC_CFLAGS;PC_LIBS" ${ARGN})
  if(NOT ARG_DEFAULT_VISIBILITY)
    set_target_properties(${target} PROPERTIES C_VISIBILITY_PRESET hidden
                          CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  endif()
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "${KIRO_LIBRARY_RPATH}")
  if(NOT ARG_NO_SOVERSION)
    set_target_properties(${target} PROPERTIES VERSION ${PROJECT_VERSION}
                          SOVERSION ${PROJECT_VERSION_MAJOR})
  endif()
  if(ARG_EXPORT_NAME)
    set_target_properties(${target} PROPERTIES EXPORT_NAME ${ARG_EXPORT_NAME})
  endif()
  _kiro_relocatable_includes(${target} ${ARG_INCLUDE_SUBDIR})
  set(include_dest ${CMAKE_INSTALL_INCLUDEDIR})
  set(KIRO_PC_INCLUDEDIR "\${includedir}")
  if(ARG_INCLUDE_SUBDIR)
    set(include_dest ${CMAKE_INSTALL_INCLUDEDIR}/${ARG_INCLUDE_SUBDIR})
    set(KIRO_PC_INCLUDEDIR "\${includedir}/${ARG_INCLUDE_SUBDIR}")
  endif()

  install(TARGETS ${target} EXPORT ${KIRO_PACKAGE_NAME}Targets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${KIRO_COMPONENT_RUNTIME}
                  NAMELINK_COMPONENT ${KIRO_COMPONENT_DEVELOPMENT})
  foreach(dir ${ARG_HEADERS})
    install(DIRECTORY ${dir}/ DESTINATION ${include_dest} COMPONENT ${KIRO_COMPONENT_DEVELOPMENT})
  endforeach()

  if(ARG_EXPORTS)
    add_test(NAME ${target}.exports
             COMMAND ${CMAKE_COMMAND} -E env NM=${CMAKE_NM}
                     sh ${KIRO_EXPORT_CHECK} $<TARGET_FILE:${target}> ${ARG_EXPORTS})
    set_tests_properties(${target}.exports PROPERTIES TIMEOUT 60 LABELS exports)
  endif()

  if(ARG_PC_NAME)
    get_target_property(output ${target} OUTPUT_NAME)
    if(NOT output)
      set(output ${target})
    endif()
    list(JOIN ARG_PC_REQUIRES " " KIRO_PC_REQUIRES)
    list(JOIN ARG_PC_CFLAGS " " KIRO_PC_CFLAGS)
    list(JOIN ARG_PC_LIBS " " KIRO_PC_LIBS)
    set(KIRO_PC_NAME ${ARG_PC_NAME})
    set(KIRO_PC_DESCRIPTION "${ARG_DESCRIPTION}")
    set(KIRO_PC_LIBNAME ${output})
    file(RELATIVE_PATH KIRO_PC_PREFIX /${KIRO_PKGCONFIG_DIR} /)
    string(REGEX REPLACE "/$" "" KIRO_PC_PREFIX "${KIRO_PC_PREFIX}")
    configure_file(${PROJECT_SOURCE_DIR}/cmake/library.pc.in
                   ${PROJECT_BINARY_DIR}/pkgconfig/${ARG_PC_NAME}.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${ARG_PC_NAME}.pc
            DESTINATION ${KIRO_PKGCONFIG_DIR} COMPONENT ${KIRO_COMPONENT_DEVELOPMENT})
  endif()
  add_dependencies(shipped ${target})
endfunction()

# kiro_ship_interface(TARGET [HEADERS dir...]): a header-only target that installed libraries
# name among their dependencies.
function(kiro_ship_interface target)
  cmake_parse_arguments(ARG "" "" "HEADERS" ${ARGN})
  _kiro_relocatable_includes(${target})
  install(TARGETS ${target} EXPORT ${KIRO_PACKAGE_NAME}Targets)
  foreach(dir ${ARG_HEADERS})
    install(DIRECTORY ${dir}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
            COMPONENT ${KIRO_COMPONENT_DEVELOPMENT})
  endforeach()
endfunction()

# kiro_ship_program(TARGET... [COMPONENT c]): programs installed under the prefix's bin folder.
function(kiro_ship_program)
  cmake_parse_arguments(ARG "" "COMPONENT" "" ${ARGN})
  if(NOT ARG_COMPONENT)
    set(ARG_COMPONENT ${KIRO_COMPONENT_TOOLS})
  endif()
  foreach(target ${ARG_UNPARSED_ARGUMENTS})
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "${KIRO_PROGRAM_RPATH}")
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
            COMPONENT ${ARG_COMPONENT})
    add_dependencies(shipped ${target})
  endforeach()
endfunction()

# kiro_ship_stand_in(TARGET...): a simulated outside library (the accessory stack, the pairing
# core) that shipped pieces link. On a host it is the only one there is, so it installs with the
# runtime libraries, in the same folder, where the device has the real one.
function(kiro_ship_stand_in)
  foreach(target ${ARGN})
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "${KIRO_LIBRARY_RPATH}")
    _kiro_relocatable_includes(${target})
    install(TARGETS ${target} EXPORT ${KIRO_PACKAGE_NAME}Targets
            LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${KIRO_COMPONENT_RUNTIME})
    add_dependencies(shipped ${target})
  endforeach()
endfunction()

# kiro_add_testing_library(NAME FROM target)
# The same sources as a shipped library, compiled again with KIRO_TESTING and default
# visibility into a static library that only tests link. What the shipped library must not
# carry (hooks that shorten its periods or fake its checks) and the internals that unit tests
# call live here; the shipped library stays as it is. A test links either the library or its
# testing build, never both, or it would hold two copies of the library's state.
function(kiro_add_testing_library name)
  cmake_parse_arguments(ARG "" "FROM" "" ${ARGN})
  get_target_property(sources ${ARG_FROM} SOURCES)
  get_target_property(source_dir ${ARG_FROM} SOURCE_DIR)
  set(absolute "")
  foreach(source ${sources})
    if(IS_ABSOLUTE ${source})
      list(APPEND absolute ${source})
    else()
      list(APPEND absolute ${source_dir}/${source})
    endif()
  endforeach()
  add_library(${name} STATIC EXCLUDE_FROM_ALL ${absolute})
  target_include_directories(${name} PUBLIC $<TARGET_PROPERTY:${ARG_FROM},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${name} PUBLIC KIRO_TESTING
                             PRIVATE $<TARGET_PROPERTY:${ARG_FROM},COMPILE_DEFINITIONS>)
  target_compile_options(${name} PRIVATE $<TARGET_PROPERTY:${ARG_FROM},COMPILE_OPTIONS>)
  get_target_property(links ${ARG_FROM} LINK_LIBRARIES)
  if(links)
    target_link_libraries(${name} PUBLIC ${links})
  endif()
endfunction()
