# The Python module `skarnel`: the package python/skarnel with its compiled
# part _core, built into <build>/python/skarnel, so that
# PYTHONPATH=<build>/python makes it importable. Not built under a sanitizer
# (the interpreter is not instrumented). `cmake --install` puts the package
# into SKARNEL_PYTHON_INSTALL_DIR, a folder the interpreter searches.
if(NOT SKARNEL_PYTHON OR SKARNEL_SANITIZE OR SKARNEL_TSAN OR SKARNEL_FUZZ)
  return()
endif()

# Debian's interpreter, the one the tests run under, unless another is named.
if(NOT DEFINED Python_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The Python interpreter the module is built for")
endif()
find_package(Python 3 COMPONENTS Interpreter Development.Module)
if(Python_FOUND)
  find_package(pybind11 CONFIG QUIET)
endif()
if(NOT Python_FOUND OR NOT pybind11_FOUND)
  message(STATUS "skarnel: the Python module is not built (pybind11 or Python's headers are missing: "
                 "scripts/install-packages.sh installs them)")
  return()
endif()

# The module links the core into a shared object.
set_target_properties(skarnel_core PROPERTIES POSITION_INDEPENDENT_CODE ON)

file(GLOB SKARNEL_PYTHON_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/python/*.cpp)
set(SKARNEL_PYTHON_PACKAGE ${CMAKE_BINARY_DIR}/python/skarnel)
pybind11_add_module(skarnel_python MODULE NO_EXTRAS ${SKARNEL_PYTHON_SOURCES})
set_target_properties(skarnel_python PROPERTIES OUTPUT_NAME _core LIBRARY_OUTPUT_DIRECTORY ${SKARNEL_PYTHON_PACKAGE})
target_include_directories(skarnel_python PRIVATE ${CMAKE_SOURCE_DIR}/python)
target_link_libraries(skarnel_python PRIVATE skarnel_core)
file(GLOB SKARNEL_PYTHON_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/python/skarnel/*.py)
add_custom_command(TARGET skarnel_python POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${SKARNEL_PYTHON_FILES} ${SKARNEL_PYTHON_PACKAGE}
  COMMENT "Copying the Python package's sources")

# What the Python tests and benchmark need of this build: the program and the data sets.
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/python/build_info.json CONTENT
"{\"binary\": \"$<TARGET_FILE:skarnel>\", \"data_dir\": \"${SKARNEL_DATA_DIR}\", \"source_dir\": \"${CMAKE_SOURCE_DIR}\"}\n")

execute_process(COMMAND ${Python_EXECUTABLE} -c
  "import sys; print(f'lib/python{sys.version_info[0]}.{sys.version_info[1]}/dist-packages')"
  OUTPUT_VARIABLE SKARNEL_PYTHON_DEFAULT_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
set(SKARNEL_PYTHON_INSTALL_DIR ${SKARNEL_PYTHON_DEFAULT_DIR} CACHE PATH
  "Where cmake --install puts the package skarnel, below the install prefix")
install(TARGETS skarnel_python LIBRARY DESTINATION ${SKARNEL_PYTHON_INSTALL_DIR}/skarnel)
install(FILES ${SKARNEL_PYTHON_FILES} DESTINATION ${SKARNEL_PYTHON_INSTALL_DIR}/skarnel)
