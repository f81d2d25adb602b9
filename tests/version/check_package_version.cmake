# Fails unless the front end's package carries the product's version (the project version of the
# top CMakeLists.txt). Run as: cmake -DPACKAGE_JSON=<package.json> -DVERSION=<version> -P <this>
file(READ "${PACKAGE_JSON}" text)
string(JSON version ERROR_VARIABLE error GET "${text}" version)
if(error)
  message(FATAL_ERROR "${PACKAGE_JSON}: no version (${error})")
endif()
if(NOT version STREQUAL VERSION)
  message(FATAL_ERROR "${PACKAGE_JSON} has version ${version}; the product's is ${VERSION} (project() in CMakeLists.txt)")
endif()
