# The desktop program: the GTK and WebKitGTK window shell around app_core,
# with the page and the icon compiled into the binary.

pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)

# The page layer builds the page into this build directory, the only copy
# there is; without that layer the program is left out, while the shell's
# library and tests are still built.
set(page_dist ${CMAKE_BINARY_DIR}/frontend/dist)
if("frontend" IN_LIST SCRIVLET_LAYERS)
  set(with_page ON)
else()
  set(with_page OFF)
  message(STATUS "No frontend layer: the desktop program, which embeds the page, is not built")
endif()
set(icon_png ${CMAKE_CURRENT_SOURCE_DIR}/icon/scrivlet.png)
set(embed_script ${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed_files.cmake)
set(embedded_page ${CMAKE_CURRENT_BINARY_DIR}/embedded/page_files.cpp)
set(embedded_icon ${CMAKE_CURRENT_BINARY_DIR}/embedded/icon_png.cpp)

if(with_page)
  # The page's file names carry content hashes, so the tree is read when the
  # source is generated, after the page is built, not when CMake configures.
  set(page_inputs ${CMAKE_BINARY_DIR}/frontend/page.stamp)
  # The source is rewritten only when its content changes; the stamp records
  # that the check ran, so an unchanged page is neither checked nor compiled
  # again.
  add_custom_command(
    OUTPUT ${embedded_page}.stamp
    BYPRODUCTS ${embedded_page}
    COMMAND ${CMAKE_COMMAND} -DDIR=${page_dist} -DOUTPUT=${embedded_page} -DFUNCTION=pageFiles -P ${embed_script}
    COMMAND ${CMAKE_COMMAND} -E touch ${embedded_page}.stamp
    DEPENDS ${page_inputs} ${embed_script}
    COMMENT "Embedding the page"
    VERBATIM)
  add_custom_command(
    OUTPUT ${embedded_icon}.stamp
    BYPRODUCTS ${embedded_icon}
    COMMAND ${CMAKE_COMMAND} -DFILE=${icon_png} -DOUTPUT=${embedded_icon} -DFUNCTION=iconPng -P ${embed_script}
    COMMAND ${CMAKE_COMMAND} -E touch ${embedded_icon}.stamp
    DEPENDS ${icon_png} ${embed_script}
    COMMENT "Embedding the icon"
    VERBATIM)
endif()

# The page's extension (src/gtk/page_extension.cpp), which WebKit loads into
# the page's web process from a directory of its own. The program finds it
# by the same path relative to its own file in the build tree as when
# installed. Sanitizer builds leave it out: the web process is no sanitized
# program and cannot load a sanitized module; the page then fetches large
# values from the window, as it does whenever the extension is missing.
include(GNUInstallDirs)
set(page_extension_install_dir ${CMAKE_INSTALL_LIBDIR}/scrivlet/web-extensions)
file(RELATIVE_PATH page_extension_dir_from_bin /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${page_extension_install_dir})
if(NOT SCRIVLET_SANITIZE)
  pkg_check_modules(WEBKIT_EXTENSION REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
  add_library(scrivlet_page_extension MODULE src/gtk/page_extension.cpp)
  cmake_path(ABSOLUTE_PATH page_extension_dir_from_bin BASE_DIRECTORY ${CMAKE_BINARY_DIR}/bin NORMALIZE
             OUTPUT_VARIABLE page_extension_build_dir)
  set_target_properties(scrivlet_page_extension PROPERTIES PREFIX "" OUTPUT_NAME scrivlet-page-extension
                                                           LIBRARY_OUTPUT_DIRECTORY ${page_extension_build_dir})
  target_include_directories(scrivlet_page_extension PRIVATE src/bridge)
  target_link_libraries(scrivlet_page_extension PRIVATE PkgConfig::WEBKIT_EXTENSION)
  install(TARGETS scrivlet_page_extension LIBRARY DESTINATION ${page_extension_install_dir})
endif()

add_library(app_gtk_shell STATIC
  src/gtk/about_dialog.cpp
  src/gtk/gtk_shell.cpp
  src/gtk/help_window.cpp
  src/gtk/main_thread.cpp
  src/gtk/menu_bar.cpp
  src/gtk/open_folder.cpp
  src/gtk/page_extension_dir.cpp
  src/gtk/web_view_rules.cpp
  src/gtk/scheme_request.cpp
  src/gtk/shared_frame.cpp
)
target_include_directories(app_gtk_shell PUBLIC include PRIVATE src/gtk)
target_compile_definitions(app_gtk_shell PRIVATE SCRIVLET_PAGE_EXTENSION_DIR="${page_extension_dir_from_bin}")
target_link_libraries(app_gtk_shell PUBLIC app_core PRIVATE app_bridge text PkgConfig::GTK3 PkgConfig::WEBKIT)

if(with_page)
  add_executable(scrivlet src/main.cpp ${embedded_page} ${embedded_icon} ${embedded_page}.stamp ${embedded_icon}.stamp)
  target_include_directories(scrivlet PRIVATE src)
  target_link_libraries(scrivlet PRIVATE app_gtk_shell app_core fmt::fmt)
  add_dependencies(scrivlet frontend)
  if(TARGET scrivlet_page_extension)
    add_dependencies(scrivlet scrivlet_page_extension)
  endif()
endif()

add_executable(app_desktop_tests tests/scheme_request_test.cpp tests/shared_frame_test.cpp)
target_include_directories(app_desktop_tests PRIVATE src/gtk)
target_link_libraries(app_desktop_tests PRIVATE app_gtk_shell app_bridge PkgConfig::WEBKIT GTest::gtest_main)
gtest_discover_tests(app_desktop_tests)
