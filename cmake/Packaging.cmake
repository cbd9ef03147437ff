# Debian packages with CPack (`cpack --config <build>/CPackConfig.cmake`, or
# scripts/package.sh for both architectures), one per component of
# cmake/Install.cmake, no two of them sharing a name across architectures:
#   native build      tanager_<v>_amd64.deb          tanager-pci
#                     tanager-analyze_<v>_amd64.deb  tanager-analyze, tanager-accept
#                     tanager-sim_<v>_amd64.deb      the simulated card
#   carrier's build   tanager-carrier_<v>_powerpc.deb  tanager-lb, tanager-drv
# Dependencies are computed from the binaries by dpkg-shlibdeps; for the
# carrier against the cross toolchain's C library (/usr/powerpc-linux-gnu),
# which gives the same plain libc6 version the carrier's Debian powerpc port
# has. Up to 0.9.0 one package "tanager" held the analyser too (amd64) and
# the carrier programs (powerpc): the packages that took those files over
# replace and break the older tanager.
set(TANAGER_MAINTAINER "tanager developers <tanager@example.org>"
    CACHE STRING "Maintainer field of the Debian packages (name <address>)")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${TANAGER_PKG_TOOL})
set(CPACK_PACKAGE_VENDOR "tanager developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${TANAGER_MAINTAINER})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
# Debian packages install below /usr, whatever prefix a plain install uses.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# stripped by the install itself (TANAGER_DEB_STRIP), .comment sections included
set(CPACK_STRIP_FILES OFF)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TANAGER_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME    ${TANAGER_PKG_TOOL})
set(CPACK_DEBIAN_ANALYZE_PACKAGE_NAME ${TANAGER_PKG_ANALYZE})
set(CPACK_DEBIAN_SIM_PACKAGE_NAME     ${TANAGER_PKG_SIM})
# the version before the split into these packages
set(_took_over "tanager (<< 0.10.0~)")

if(TANAGER_NATIVE)
  set(CPACK_COMPONENTS_ALL tool sim)
  if(TARGET tanager-analyze)
    list(APPEND CPACK_COMPONENTS_ALL analyze)
  endif()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_COMPONENT_TOOL_DESCRIPTION
"bring-up and diagnostics of the TANAGER ADC card (PCI host)
tanager initialises the TANAGER analog-to-digital mezzanine card on an AMC
carrier (two AD9234 ADCs, an LMK04828 clock cleaner, two HMC835
synthesizers and the carrier FPGA's register window), reports clock lock and
JESD204 link status, captures samples and dumps, reads and writes FPGA and
chip registers.
.
This package holds tanager-pci, which finds the carrier on the PCI bus of an
x86-64 host and maps its BAR0 from /dev/mem.")
  set(CPACK_COMPONENT_ANALYZE_DESCRIPTION
"analysis of the TANAGER ADC card's captures and dumps
tanager-analyze judges the files the tanager tool writes: the signal
quality of a capture (SNR, SINAD, SFDR, THD, ENOB) with plots, the
frequency plan and the registers that differ from bring-up in a dump, and a
bring-up verdict for scripts.
.
tanager-accept runs the acceptance of one card through any of the tool's
programs: bring-up, the registers, every bit of the data path with the
ADCs' test patterns and the signal against limits, and writes a test
record, JUnit results and a report page.")
  set(CPACK_COMPONENT_SIM_DESCRIPTION
"simulated TANAGER ADC card for the tanager tool
A model of the TANAGER mezzanine card and its carrier FPGA window that locks,
links and delivers samples only when it is programmed right: tanager-sim
(the tool built against it), tanager-simctl (the bench: inputs, scenarios,
faults, status) and tanager-simrun, which attaches the unmodified carrier
programs (tanager-lb and tanager-drv, held here as builds for this machine)
through a driver stand-in library, and tanager-pci through a mocked PCI bus.")
  set(CPACK_COMPONENT_SIM_DEPENDS tool)   # tanager(1) and the completion
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
  # umockdev: the mocked PCI bus of tanager-simrun tanager-pci; qemu-user
  # runs a carrier build's PowerPC programs
  set(CPACK_DEBIAN_SIM_PACKAGE_RECOMMENDS "umockdev")
  set(CPACK_DEBIAN_SIM_PACKAGE_SUGGESTS "qemu-user, tanager-analyze")
  # PLplot loads its cairo driver (the --plot files) at run time
  set(CPACK_DEBIAN_ANALYZE_PACKAGE_DEPENDS "plplot-driver-cairo")
  set(CPACK_DEBIAN_ANALYZE_PACKAGE_REPLACES ${_took_over})
  set(CPACK_DEBIAN_ANALYZE_PACKAGE_BREAKS ${_took_over})
else()
  set(CPACK_COMPONENTS_ALL tool)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE powerpc)
  set(CPACK_COMPONENT_TOOL_DESCRIPTION
"bring-up and diagnostics of the TANAGER ADC card (carrier)
tanager initialises the TANAGER analog-to-digital mezzanine card on an AMC
carrier (two AD9234 ADCs, an LMK04828 clock cleaner, two HMC835
synthesizers and the carrier FPGA's register window), reports clock lock and
JESD204 link status, captures samples and dumps, reads and writes FPGA and
chip registers.
.
This package holds the programs for the carrier's PowerPC e500mc processor:
tanager-lb, through the carrier's local-bus FPGA driver, and tanager-drv,
through the simple PCIe driver.")
  set(CPACK_DEBIAN_TOOL_PACKAGE_REPLACES ${_took_over})
  set(CPACK_DEBIAN_TOOL_PACKAGE_BREAKS ${_took_over})
  # CPack's own dependency scan knows no cross build: the project file below
  # runs dpkg-shlibdeps for the powerpc host on the two programs when cpack
  # starts and drops the architecture qualifier of the cross C library's
  # shlibs file (libc6:powerpc), leaving Debian's plain libc6.
  set(TANAGER_SHLIBDEPS_BINARIES $<TARGET_FILE:tanager-lb> $<TARGET_FILE:tanager-drv>)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/CPackProject.cmake CONTENT
"set(_bins \"${TANAGER_SHLIBDEPS_BINARIES}\")
set(_work \"${CMAKE_BINARY_DIR}/shlibdeps\")
file(REMOVE_RECURSE \${_work})
file(WRITE \${_work}/debian/control \"Source: tanager\\n\\nPackage: ${TANAGER_PKG_TOOL}\\nArchitecture: powerpc\\n\")
set(ENV{DEB_HOST_ARCH} powerpc)
execute_process(COMMAND dpkg-shlibdeps -l/usr/powerpc-linux-gnu/lib -O \${_bins}
                WORKING_DIRECTORY \${_work} RESULT_VARIABLE _rc
                OUTPUT_VARIABLE _out ERROR_VARIABLE _err OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR \"dpkg-shlibdeps failed: \${_err}\")
endif()
string(REGEX REPLACE \"^shlibs:Depends=\" \"\" _deps \"\${_out}\")
string(REPLACE \":powerpc\" \"\" _deps \"\${_deps}\")
set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS \"\${_deps}\")
message(STATUS \"${TANAGER_PKG_TOOL} (powerpc) depends on: \${_deps}\")
")
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackProject.cmake)
endif()

include(CPack)
