# The CMake package of the installed libraries, and the Debian packages CPack builds from the
# install components. Included once, after every folder has declared what it installs.

include(CMakePackageConfigHelpers)

install(EXPORT ${KIRO_PACKAGE_NAME}Targets NAMESPACE Talvane::
        DESTINATION ${KIRO_CMAKE_PACKAGE_DIR} COMPONENT ${KIRO_COMPONENT_DEVELOPMENT})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/${KIRO_PACKAGE_NAME}Config.cmake.in
  ${PROJECT_BINARY_DIR}/${KIRO_PACKAGE_NAME}Config.cmake
  INSTALL_DESTINATION ${KIRO_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/${KIRO_PACKAGE_NAME}ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/${KIRO_PACKAGE_NAME}Config.cmake
              ${PROJECT_BINARY_DIR}/${KIRO_PACKAGE_NAME}ConfigVersion.cmake
        DESTINATION ${KIRO_CMAKE_PACKAGE_DIR} COMPONENT ${KIRO_COMPONENT_DEVELOPMENT})

# Debian packages, one per install component: cpack in the build folder writes them. Configure
# with -DCMAKE_INSTALL_PREFIX=/usr so that the libraries land in Debian's multiarch folder.
get_property(_kiro_placeholders GLOBAL PROPERTY TLVN_MMC_PLACEHOLDERS)
set(_kiro_emulated_note "")
if(_kiro_placeholders)
  string(REPLACE ";" "\n - " _kiro_placeholder_lines " - ${_kiro_placeholders}")
  set(_kiro_emulated_note "\n\nThis build keeps placeholder eMMC vendor values: its tlvn_mmc_utils\n(talvane-native-tools) is for the emulated eMMC card only, as real parts\nrefuse its vendor requests. The placeholders:\n${_kiro_placeholder_lines}\nA build for real parts gives the vendors' values at configure time.")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talvane-native)
set(CPACK_PACKAGE_VENDOR Talvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Talvane native services team <native-services@talvane.invalid>")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${KIRO_COMPONENT_RUNTIME} ${KIRO_COMPONENT_DEVELOPMENT}
    ${KIRO_COMPONENT_TOOLS} ${KIRO_COMPONENT_SIMULATORS})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# dpkg-shlibdeps names the Debian packages of every library the files link; the libraries of
# this tree it finds in the build tree, and the packages below name their own.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME talvane-native-libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "Talvane native device services: shared libraries
The accessory service's client library (libkiroaidl), the accessory-kit C
interface (libak-vela), the accessory service's JNI bridge
(libkiroservice_jni), the native-accessor libraries (libQuilletInterfaces,
libQuilletAidl, libQuilletManagers) and the Corvel pairing OS abstraction
layer (lib_corvel_osal), with the host platform pieces they run on: binder
over Unix domain sockets, the property store and the runtime glue.

libKIRO and lib_corvel_core are simulated stand-ins of the closed accessory
stack and pairing core, for hosts; a device has the real ones.${_kiro_emulated_note}")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME talvane-native-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS ${KIRO_COMPONENT_RUNTIME})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "android-libutils-dev, android-liblog-dev, android-libnativehelper-dev, libcjson-dev, pkg-config")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "Talvane native device services: development files
Public headers, one pkg-config file per library and the CMake package
TalvaneNative (find_package(TalvaneNative) gives Talvane:: targets).${_kiro_emulated_note}")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME talvane-native-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION admin)
set(CPACK_COMPONENT_TOOLS_DEPENDS ${KIRO_COMPONENT_RUNTIME})
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "Talvane native device services: programs
The pairing daemon corvel_service, the eMMC health tool tlvn_mmc_utils, the
binder service manager with the service tool, and getprop and setprop.${_kiro_emulated_note}")

set(CPACK_DEBIAN_SIMULATORS_PACKAGE_NAME talvane-native-simulators)
set(CPACK_COMPONENT_SIMULATORS_DEPENDS ${KIRO_COMPONENT_RUNTIME})
set(CPACK_COMPONENT_SIMULATORS_DESCRIPTION "Talvane native device services: simulated peers
Simulated services for hosts and tests: the mobile-accessory service
(kiro_accessory_service), the framework proxy services (quillet_services)
and the Corvel agent (corvel_agent). Not for a device.${_kiro_emulated_note}")

set(CPACK_STRIP_FILES ON)

# Each package carries its copyright, changelog and the lintian overrides that explain what it
# does on purpose.
string(TIMESTAMP KIRO_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP KIRO_DEB_YEAR "%Y" UTC)
set(_kiro_runtime_overrides "\
# libKIRO and lib_corvel_core stand in for the closed libraries of the same names, which carry
# no version; the JNI bridge is loaded by its plain file name.
talvane-native-libs: shared-library-lacks-version *
# One package holds the set of libraries, which are released together.
talvane-native-libs: package-name-doesnt-match-sonames *
# The ldconfig trigger is there too; the call comes from CPack's generated scripts.
talvane-native-libs: maintscript-calls-ldconfig *")
foreach(component RUNTIME DEVELOPMENT TOOLS SIMULATORS)
  set(KIRO_DEB_PACKAGE ${CPACK_DEBIAN_${component}_PACKAGE_NAME})
  set(KIRO_DEB_EXTRA_OVERRIDES "")
  if(component STREQUAL RUNTIME)
    set(KIRO_DEB_EXTRA_OVERRIDES "${_kiro_runtime_overrides}")
  endif()
  set(dir ${PROJECT_BINARY_DIR}/debian/${KIRO_DEB_PACKAGE})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${dir}/copyright @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${dir}/changelog @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides.in ${dir}/${KIRO_DEB_PACKAGE} @ONLY)
  execute_process(COMMAND gzip -9nf ${dir}/changelog)
  string(TOLOWER ${component} lower)
  install(FILES ${dir}/copyright ${dir}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${KIRO_DEB_PACKAGE}
          COMPONENT ${KIRO_COMPONENT_${component}})
  install(FILES ${dir}/${KIRO_DEB_PACKAGE} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
          COMPONENT ${KIRO_COMPONENT_${component}})
endforeach()
file(WRITE ${PROJECT_BINARY_DIR}/debian/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/triggers)

include(CPack)

# Installs into a temporary prefix and builds a program of its own against it, out of the tree,
# through pkg-config and through find_package. Only in the plain host build: a program against
# the sanitized libraries would need the sanitizer's link options too, and one against a cross
# build the target's own pkg-config and CMake setup.
if(NOT KIRO_SANITIZE AND NOT KIRO_TSAN AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME install.out_of_tree
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install/install_test.sh ${PROJECT_BINARY_DIR}
                   ${CMAKE_CXX_COMPILER} ${CMAKE_C_COMPILER})
  set_tests_properties(install.out_of_tree PROPERTIES TIMEOUT 300 LABELS install)
endif()
