# The product (accessory/, quillet/, corvel/, tools/) is built on the device against the
# platform's API-level-25 libraries, with C++ exceptions off. Here its libraries and programs get
# -fno-exceptions too, and a test compiles every product source against declarations of that
# surface (cmake/device_api25), so a member the device lacks fails on this host.
# Included once every folder has joined the build.

foreach(top accessory quillet corvel tools)
  file(GLOB _children LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/${top}/*)
  foreach(_dir ${_children})
    if(NOT EXISTS ${_dir}/CMakeLists.txt)
      continue()
    endif()
    get_property(_targets DIRECTORY ${_dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(_target ${_targets})
      get_target_property(_type ${_target} TYPE)
      if(NOT _type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
        continue()
      endif()
      # Tests, fuzz targets and benchmarks may keep exceptions (GoogleTest wants them).
      get_target_property(_sources ${_target} SOURCES)
      set(_product TRUE)
      foreach(_source ${_sources})
        if(_source MATCHES "(^|/)(tests|fuzz|bench)/" OR _source MATCHES "^\\$<")
          set(_product FALSE)
        endif()
      endforeach()
      if(_product)
        target_compile_options(${_target} PRIVATE -fno-exceptions)
      endif()
    endforeach()
  endforeach()
endforeach()

find_package(Python3 REQUIRED COMPONENTS Interpreter)
# The JNI interface is the same at every API level: the host's declaration of it serves.
find_file(KIRO_HOST_JNI_H nativehelper/jni.h PATHS /usr/include/android NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
add_test(NAME device_surface_check
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/device_surface_check.py
          --root ${PROJECT_SOURCE_DIR}
          --compile-commands ${CMAKE_BINARY_DIR}/compile_commands.json
          --surface ${CMAKE_CURRENT_LIST_DIR}/device_api25
          --jni-h ${KIRO_HOST_JNI_H})
set_tests_properties(device_surface_check PROPERTIES TIMEOUT 600 LABELS device)
