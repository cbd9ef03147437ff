# Debian packages with CPack (`cpack --config <build>/CPackConfig.cmake`, or
# scripts/package.sh for both architectures):
#   native build      tanager_<v>_amd64.deb      tanager-pci, tanager-analyze
#                     tanager-sim_<v>_amd64.deb  the simulated card
#   carrier's build   tanager_<v>_powerpc.deb    tanager-lb, tanager-drv
# Each package is a component of cmake/Install.cmake. Dependencies are
# computed from the binaries by dpkg-shlibdeps; for the carrier against the
# cross toolchain's C library (/usr/powerpc-linux-gnu), which gives the same
# plain libc6 version the carrier's Debian powerpc port has.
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
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TANAGER_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME ${TANAGER_PKG_TOOL})
set(CPACK_DEBIAN_SIM_PACKAGE_NAME  ${TANAGER_PKG_SIM})

if(TANAGER_NATIVE)
  set(_analyze_text "")
  if(TARGET tanager-analyze)
    set(_analyze_text "
It also holds tanager-analyze, which judges the tool's capture and dump
files: signal quality, the frequency plan a dump means, the registers that
differ from bring-up, and a bring-up verdict for scripts.")
  endif()
  set(CPACK_COMPONENTS_ALL tool sim)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_COMPONENT_TOOL_DESCRIPTION
"bring-up and diagnostics of the TANAGER ADC card (PCI host)
tanager initialises the TANAGER analog-to-digital mezzanine card on an AMC
carrier (two AD9234 ADCs, an LMK04828 clock cleaner, two HMC835
synthesizers and the carrier FPGA's register window), reports clock lock and
JESD204 link status, captures samples and dumps, reads and writes FPGA and
chip registers.

This package holds tanager-pci, which finds the carrier on the PCI bus of an
x86-64 host and maps its BAR0 from /dev/mem.${_analyze_text}")
  set(CPACK_COMPONENT_SIM_DESCRIPTION
"simulated TANAGER ADC card for the tanager tool
A model of the TANAGER mezzanine card and its carrier FPGA window that locks,
links and delivers samples only when it is programmed right: tanager-sim
(the tool built against it), tanager-simctl (the bench: inputs, scenarios,
faults, status) and tanager-simrun, which attaches the unmodified carrier
programs through a driver stand-in library.")
  set(CPACK_COMPONENT_SIM_DEPENDS tool)   # tanager(1) and the completion
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
  # qemu-user runs the carrier's PowerPC programs, umockdev the mocked PCI
  # bus of tanager-simrun tanager-pci
  set(CPACK_DEBIAN_SIM_PACKAGE_SUGGESTS "qemu-user, umockdev")
  if(TARGET tanager-analyze)
    # PLplot loads its cairo driver (the --plot files) at run time
    set(CPACK_DEBIAN_TOOL_PACKAGE_RECOMMENDS plplot-driver-cairo)
  endif()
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

This package holds the programs for the carrier's PowerPC e500mc processor:
tanager-lb, through the carrier's local-bus FPGA driver, and tanager-drv,
through the simple PCIe driver.")
  # CPack's own dependency scan knows no cross build: the project file below
  # runs dpkg-shlibdeps for the powerpc host on the two programs when cpack
  # starts and drops the architecture qualifier of the cross C library's
  # shlibs file (libc6:powerpc), leaving Debian's plain libc6.
  set(TANAGER_SHLIBDEPS_BINARIES $<TARGET_FILE:tanager-lb> $<TARGET_FILE:tanager-drv>)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/CPackProject.cmake CONTENT
"set(_bins \"${TANAGER_SHLIBDEPS_BINARIES}\")
set(_work \"${CMAKE_BINARY_DIR}/shlibdeps\")
file(REMOVE_RECURSE \${_work})
file(WRITE \${_work}/debian/control \"Source: tanager\\n\\nPackage: tanager\\nArchitecture: powerpc\\n\")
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
message(STATUS \"tanager (powerpc) depends on: \${_deps}\")
")
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackProject.cmake)
endif()

include(CPack)
