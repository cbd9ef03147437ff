# Strips the ELF files a component installed, as Debian's dh_strip does:
# debugging symbols out (programs: all symbols; shared objects: those not
# needed), and no .comment (the compiler's version strings) or .note section.
# Run by install(SCRIPT) with TANAGER_STRIP set (the build's strip).
set(_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
file(GLOB_RECURSE _files LIST_DIRECTORIES false
     "${_root}/bin/*" "${_root}/libexec/*" "${_root}/lib/*")
foreach(f ${_files})
  if(IS_SYMLINK "${f}")
    continue()
  endif()
  file(READ "${f}" _magic LIMIT 4 HEX)
  if(NOT _magic STREQUAL "7f454c46")
    continue()
  endif()
  if(f MATCHES "\\.so$")
    set(_how --strip-unneeded)
  else()
    set(_how --strip-all)
  endif()
  execute_process(COMMAND ${TANAGER_STRIP} ${_how} --remove-section=.comment --remove-section=.note "${f}"
                  RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "strip failed on ${f}")
  endif()
endforeach()
