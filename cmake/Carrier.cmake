# How the carrier's programs link. The carrier is assumed to run Debian's
# powerpc port (glibc 2.36 or later): tanager-lb and tanager-drv link the C
# library dynamically and take the C++ runtime (of which they use only the
# guards of function-local statics) and libgcc statically, so they need
# nothing but libc6 on the carrier. For a carrier with another C library (or
# an older glibc), TANAGER_STATIC links them fully static.
option(TANAGER_STATIC "Link tanager-lb and tanager-drv statically (a carrier without Debian's glibc)" OFF)

if(NOT TANAGER_NATIVE)
  foreach(prog tanager-lb tanager-drv)
    target_link_options(${prog} PRIVATE -static-libstdc++ -static-libgcc
                        $<$<BOOL:${TANAGER_STATIC}>:-static>)
  endforeach()
endif()
