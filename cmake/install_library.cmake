# cmake --install puts the library beneath the tools where other programs
# find it: the static libraries, their headers under include/btm (included
# as "api/model.h", as in this tree), a package for find_package(btm) with
# the targets btm::api (the C++ API), btm::text, btm::store, ... and a
# pkg-config file btm.pc.
include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

set(btm_layers base kernel eval engine store text report api)
foreach(layer ${btm_layers})
  set_target_properties(btm_${layer} PROPERTIES EXPORT_NAME ${layer})
  file(GLOB layer_headers ${PROJECT_SOURCE_DIR}/${layer}/*.h)
  list(REMOVE_ITEM layer_headers ${PROJECT_SOURCE_DIR}/base/version.h)
  install(FILES ${layer_headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/btm/${layer})
endforeach()
# The installed version.h names the version itself, for programs built
# without the package's compile definitions (pkg-config).
file(READ ${PROJECT_SOURCE_DIR}/base/version.h version_h)
string(REPLACE "#define BTM_VERSION \"unknown\"" "#define BTM_VERSION \"${PROJECT_VERSION}\"" version_h "${version_h}")
file(WRITE ${PROJECT_BINARY_DIR}/installed/base/version.h "${version_h}")
install(FILES ${PROJECT_BINARY_DIR}/installed/base/version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/btm/base)
list(TRANSFORM btm_layers PREPEND btm_ OUTPUT_VARIABLE btm_targets)
install(TARGETS ${btm_targets} EXPORT btmTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

set(btm_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/btm)
install(EXPORT btmTargets NAMESPACE btm:: DESTINATION ${btm_cmake_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/btm-config.cmake.in
                              ${PROJECT_BINARY_DIR}/btm-config.cmake INSTALL_DESTINATION ${btm_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/btm-config-version.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/btm-config.cmake ${PROJECT_BINARY_DIR}/btm-config-version.cmake
        DESTINATION ${btm_cmake_dir})

configure_file(${PROJECT_SOURCE_DIR}/cmake/btm.pc.in ${PROJECT_BINARY_DIR}/btm.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/btm.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
