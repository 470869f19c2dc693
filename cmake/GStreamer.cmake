# GStreamer's development files, for the plugin and its tests: Linux builds only, and only
# where they are installed (scripts/install-deps.sh installs them). NALO_GSTREAMER says
# whether the plugin is built.
set(NALO_GSTREAMER OFF)
if(NOT NALO_WINDOWS)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(NALO_GST IMPORTED_TARGET gstreamer-1.0>=1.20 gstreamer-base-1.0 gstreamer-audio-1.0)
    pkg_check_modules(NALO_GST_CHECK IMPORTED_TARGET gstreamer-check-1.0 gstreamer-app-1.0)
  endif()
  if(NALO_GST_FOUND)
    set(NALO_GSTREAMER ON)
    # Where the plugin is installed: GStreamer's own folder, under this install's prefix
    # (/usr: where GStreamer looks; elsewhere GST_PLUGIN_PATH must name it), unless
    # -DNALO_GST_PLUGINS_DIR=... says otherwise.
    if(NOT DEFINED NALO_GST_PLUGINS_DIR)
      execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --define-variable=prefix=${CMAKE_INSTALL_PREFIX}
                              --variable=pluginsdir gstreamer-1.0
                      OUTPUT_VARIABLE NALO_GST_PLUGINS_DIR OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    endif()
  else()
    message(STATUS "GStreamer development files not found: the GStreamer plugin and its tests are not built")
  endif()
endif()
