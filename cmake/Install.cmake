# Installation: `cmake --install <build> [--prefix P]` (or DESTDIR=...) stages
# what a user needs, in components that become the Debian packages
# (cmake/Packaging.cmake):
#   tool     the tool for this machine: tanager-pci natively (package
#            tanager), tanager-lb and tanager-drv in the carrier's cross
#            build (package tanager-carrier); tanager(1), the completion,
#            the udev rule example, the docs
#   analyze  tanager-analyze (native build only; package tanager-analyze)
#   sim      the simulated card (native build only; package tanager-sim):
#            tanager-sim, tanager-simctl, tanager-simrun, the driver stand-in
#            and the tanager-pci trap library in lib/<multiarch>/tanager, and
#            host builds of tanager-lb and tanager-drv in libexec/tanager,
#            which tanager-simrun attaches to the card
# The carrier's own programs come from the cross build only; the native
# build's tanager-lb and tanager-drv are for the simulated card.
include(GNUInstallDirs)

if(TANAGER_NATIVE)
  set(TANAGER_PKG_TOOL tanager)         # package (and doc folder) of component tool
else()
  set(TANAGER_PKG_TOOL tanager-carrier)
endif()
set(TANAGER_PKG_ANALYZE tanager-analyze)
set(TANAGER_PKG_SIM     tanager-sim)
set(TANAGER_STANDIN_DIR ${CMAKE_INSTALL_LIBDIR}/tanager)
set(TANAGER_SIM_PROGRAM_DIR ${CMAKE_INSTALL_LIBEXECDIR}/tanager)
set(_doc_tool    ${CMAKE_INSTALL_DATADIR}/doc/${TANAGER_PKG_TOOL})
set(_doc_analyze ${CMAKE_INSTALL_DATADIR}/doc/${TANAGER_PKG_ANALYZE})
set(_doc_sim     ${CMAKE_INSTALL_DATADIR}/doc/${TANAGER_PKG_SIM})
set(_man1     ${CMAKE_INSTALL_MANDIR}/man1)
set(_bashcomp ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
set(_stage    ${CMAKE_BINARY_DIR}/install-files)   # generated files to install
file(MAKE_DIRECTORY ${_stage}/man ${_stage}/completion ${_stage}/doc)

# ---- Programs ---------------------------------------------------------------
set(TANAGER_INSTALLED_TOOL_PROGRAMS "")   # programs of each component, for the links below
set(TANAGER_INSTALLED_ANALYZE_PROGRAMS "")
set(TANAGER_INSTALLED_SIM_PROGRAMS  "")
if(TANAGER_NATIVE)
  install(TARGETS tanager-pci RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
  list(APPEND TANAGER_INSTALLED_TOOL_PROGRAMS tanager-pci)
  foreach(prog tanager-analyze tanager-accept)
    if(TARGET ${prog})
      install(TARGETS ${prog} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT analyze)
      list(APPEND TANAGER_INSTALLED_ANALYZE_PROGRAMS ${prog})
    endif()
  endforeach()
  # their figures' drawing, loaded when a figure is asked for (no SONAME:
  # never linked); the programs' run path names this folder
  if(TARGET tanager-analyze-plot)
    install(TARGETS tanager-analyze-plot LIBRARY DESTINATION ${TANAGER_STANDIN_DIR} COMPONENT analyze)
  endif()
  install(TARGETS tanager-sim tanager-simctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT sim)
  # The carrier programs built for this machine, for tanager-simrun only.
  install(TARGETS tanager-lb tanager-drv RUNTIME DESTINATION ${TANAGER_SIM_PROGRAM_DIR} COMPONENT sim)
  # The driver stand-in and (when built) the tanager-pci trap library are
  # preloaded by tanager-simrun, never linked: a private folder, no SONAME.
  foreach(lib tanager-simdrv tanager-simpci)
    if(TARGET ${lib})
      install(TARGETS ${lib} LIBRARY DESTINATION ${TANAGER_STANDIN_DIR} COMPONENT sim)
    endif()
  endforeach()
  if(TARGET tanager-simpci)
    install(FILES ${CMAKE_BINARY_DIR}/tanager-simpci.umockdev DESTINATION ${TANAGER_STANDIN_DIR} COMPONENT sim)
  endif()
  # The installed wrapper: the build folder's script, told where the
  # stand-in and the carrier programs are relative to its own folder (so a
  # prefix or DESTDIR moves them all).
  file(RELATIVE_PATH TANAGER_SIMRUN_STANDIN_REL
       ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${TANAGER_STANDIN_DIR})
  file(RELATIVE_PATH TANAGER_SIMRUN_PROGRAMS_REL
       ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${TANAGER_SIM_PROGRAM_DIR})
  configure_file(${CMAKE_SOURCE_DIR}/sim/standin/tanager-simrun.in ${_stage}/tanager-simrun @ONLY)
  install(PROGRAMS ${_stage}/tanager-simrun DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT sim)
  set(TANAGER_INSTALLED_SIM_PROGRAMS tanager-sim tanager-simctl tanager-simrun)
else()
  install(TARGETS tanager-lb tanager-drv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
  set(TANAGER_INSTALLED_TOOL_PROGRAMS tanager-lb tanager-drv)
  if(TANAGER_STATIC)
    # Static on purpose: for a carrier without Debian's C library.
    set(_static_overrides
"# TANAGER_STATIC: linked statically for carriers whose C library is not Debian's glibc
${TANAGER_PKG_TOOL}: statically-linked-binary [usr/bin/tanager-drv]
${TANAGER_PKG_TOOL}: statically-linked-binary [usr/bin/tanager-lb]
")
  endif()
endif()

# ---- Man pages: scdoc sources, installed gzip-compressed ---------------------
# tanager(1) covers the four builds of the tool; tanager-lb(1), tanager-drv(1),
# tanager-pci(1) and tanager-sim(1) are links to it.
find_program(TANAGER_SCDOC scdoc)
find_program(TANAGER_GZIP gzip)
set(TANAGER_MAN_PAGES tanager tanager-simctl tanager-simrun tanager-analyze tanager-accept)
set(_man_outputs "")
if(TANAGER_SCDOC AND TANAGER_GZIP)
  foreach(page ${TANAGER_MAN_PAGES})
    # the version filled in at configure time (re-run when a source changes)
    set(_src ${_stage}/man/${page}.1.scd)
    configure_file(${CMAKE_SOURCE_DIR}/man/${page}.1.scd ${_src} @ONLY)
    set(_out ${_stage}/man/${page}.1)
    add_custom_command(OUTPUT ${_out} ${_out}.gz
      COMMAND ${TANAGER_SCDOC} < ${_src} > ${_out}
      COMMAND ${TANAGER_GZIP} -9 -n -c ${_out} > ${_out}.gz
      DEPENDS ${_src}
      COMMENT "Man page ${page}(1)"
      VERBATIM)
    list(APPEND _man_outputs ${_out} ${_out}.gz)
  endforeach()
  add_custom_target(tanager_man ALL DEPENDS ${_man_outputs})
  set(TANAGER_MAN_DIR ${_stage}/man)   # for the tests
else()
  message(WARNING "scdoc or gzip not found: no man pages (scripts/setup.sh installs scdoc)")
endif()

# Links (relative, as Debian wants them) to an installed file of the same folder.
function(tanager_install_links target_name suffix dest component)
  foreach(link ${ARGN})
    set(_l ${_stage}/links/${component}/${dest}/${link}${suffix})
    get_filename_component(_d ${_l} DIRECTORY)
    file(MAKE_DIRECTORY ${_d})
    file(CREATE_LINK ${target_name}${suffix} ${_l} SYMBOLIC)
    install(FILES ${_l} DESTINATION ${dest} COMPONENT ${component})
  endforeach()
endfunction()

if(TANAGER_MAN_DIR)
  install(FILES ${TANAGER_MAN_DIR}/tanager.1.gz DESTINATION ${_man1} COMPONENT tool)
  tanager_install_links(tanager .1.gz ${_man1} tool ${TANAGER_INSTALLED_TOOL_PROGRAMS})
  if(TANAGER_INSTALLED_ANALYZE_PROGRAMS)
    install(FILES ${TANAGER_MAN_DIR}/tanager-analyze.1.gz DESTINATION ${_man1} COMPONENT analyze)
  endif()
  if(TARGET tanager-accept AND TANAGER_NATIVE)
    install(FILES ${TANAGER_MAN_DIR}/tanager-accept.1.gz DESTINATION ${_man1} COMPONENT analyze)
  endif()
  if(TANAGER_NATIVE)
    install(FILES ${TANAGER_MAN_DIR}/tanager-simctl.1.gz ${TANAGER_MAN_DIR}/tanager-simrun.1.gz
            DESTINATION ${_man1} COMPONENT sim)
    tanager_install_links(tanager .1.gz ${_man1} sim tanager-sim)
  endif()
endif()

# ---- Bash completion: one file, a link per program name ----------------------
# bash-completion loads completions/<command> on first use; each link brings
# the one file, which registers every tanager program.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/bash-completion/tanager
        DESTINATION ${_bashcomp} COMPONENT tool)
tanager_install_links(tanager "" ${_bashcomp} tool ${TANAGER_INSTALLED_TOOL_PROGRAMS})
if(TANAGER_NATIVE)
  tanager_install_links(tanager "" ${_bashcomp} analyze ${TANAGER_INSTALLED_ANALYZE_PROGRAMS})
  tanager_install_links(tanager "" ${_bashcomp} sim ${TANAGER_INSTALLED_SIM_PROGRAMS})
endif()

# ---- Docs ------------------------------------------------------------------
# Each package's folder holds the copyright file, the changelog (Debian's
# names and compression) and the users' README (what each program does and
# how to start); the udev example goes with the tool.
if(TANAGER_GZIP)
  execute_process(COMMAND ${TANAGER_GZIP} -9 -n -c ${CMAKE_SOURCE_DIR}/packaging/changelog
                  OUTPUT_FILE ${_stage}/doc/changelog.gz)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog)
endif()
set(_doc_components tool)
if(TANAGER_NATIVE)
  list(APPEND _doc_components sim)
  if(TANAGER_INSTALLED_ANALYZE_PROGRAMS)
    list(APPEND _doc_components analyze)
  endif()
endif()
foreach(component ${_doc_components})
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${_stage}/doc/changelog.gz
                ${CMAKE_SOURCE_DIR}/packaging/README
          DESTINATION ${_doc_${component}} COMPONENT ${component})
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/udev/60-tanager.rules
        DESTINATION ${_doc_tool}/examples COMPONENT tool)
# tanager-accept's shipped limits (the defaults it has compiled in) and its
# record's JSON schema, for stations that write their own.
if(TARGET tanager-accept AND TANAGER_NATIVE)
  install(FILES ${CMAKE_SOURCE_DIR}/accept/limits.toml DESTINATION ${_doc_analyze}/examples
          RENAME tanager-accept-limits.toml COMPONENT analyze)
  install(FILES ${CMAKE_SOURCE_DIR}/accept/record.schema.json DESTINATION ${_doc_analyze}/examples
          RENAME tanager-accept-record.schema.json COMPONENT analyze)
endif()

# ---- Lintian overrides: each tag kept in a package, with its reason -----------
set(_override_packages ${TANAGER_PKG_TOOL})
set(_override_components tool)
if(TANAGER_NATIVE)
  list(APPEND _override_packages ${TANAGER_PKG_SIM})
  list(APPEND _override_components sim)
  if(TANAGER_INSTALLED_ANALYZE_PROGRAMS)
    list(APPEND _override_packages ${TANAGER_PKG_ANALYZE})
    list(APPEND _override_components analyze)
  endif()
endif()
foreach(pkg component IN ZIP_LISTS _override_packages _override_components)
  file(READ ${CMAKE_SOURCE_DIR}/packaging/lintian/${pkg} _overrides)
  if(component STREQUAL tool AND _static_overrides)
    string(APPEND _overrides "${_static_overrides}")
  endif()
  file(WRITE ${_stage}/lintian-${pkg} "${_overrides}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/packaging/lintian/${pkg})
  install(FILES ${_stage}/lintian-${pkg} DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME ${pkg} COMPONENT ${component})
endforeach()

# ---- Packages: stripped as Debian strips ---------------------------------------
# (the package presets; a plain install keeps the build's binaries as built)
option(TANAGER_DEB_STRIP "Strip installed binaries as Debian packages are (no symbols, no .comment)" OFF)
if(TANAGER_DEB_STRIP)
  set(_strip_components tool)
  if(TANAGER_NATIVE)
    list(APPEND _strip_components sim analyze)
  endif()
  foreach(component ${_strip_components})
    install(CODE "set(TANAGER_STRIP \"${CMAKE_STRIP}\")" COMPONENT ${component})
    install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/deb_strip.cmake COMPONENT ${component})
  endforeach()
endif()
