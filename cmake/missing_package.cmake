# What a build without one of its Debian packages tells the person building:
# which package to install, and the set-up step that installs it with the
# rest of its part (scripts/install-deps.sh demo for the plug-ins and
# orvelin-render, test for the editor, the tests and the hosts).
#
#   orvelin_missing_package(FATAL_ERROR|STATUS <part> "<what is not found: what follows>"
#                           <Debian package>...)
#
# A cross build names the target's packages (libsndfile1-dev:arm64); what it
# needs, the cross set-up installs, and the parts it leaves out (the editor,
# the benchmarks) are only noted.
function(orvelin_missing_package mode part what)
  set(packages ${ARGN})
  if(CMAKE_CROSSCOMPILING)
    set(architecture ${CMAKE_SYSTEM_PROCESSOR})
    if(architecture STREQUAL "aarch64")
      set(architecture arm64)
    endif()
    list(TRANSFORM packages APPEND ":${architecture}")
    set(part cross)
  endif()
  list(JOIN packages " " package_list)
  set(make_target_demo "make demo")
  set(make_target_test "make test")
  set(make_target_cross "make cross-arm64")
  if(CMAKE_CROSSCOMPILING AND mode STREQUAL "STATUS")
    message(STATUS "${what} (${package_list} would add it)")
  else()
    message(${mode} "${what} (install ${package_list}, or run scripts/install-deps.sh ${part} "
                    "for everything ${make_target_${part}} needs)")
  endif()
endfunction()
