// The driver stand-in's settings, from its environment (the simulation's
// own; the tool reads none of it), and its trace:
//   TANAGER_SIMDRV_NODES comma list of nodes that exist
//                        (unset: "/dev/heron_fpga_lb,/dev/zt_simple_pcie_drv";
//                        empty: none)
//   TANAGER_SIMDRV_DENY  comma list of nodes that exist but refuse to open (EACCES)
//   TANAGER_SIMDRV_FAIL  comma list of get, set, get@N, set@N, get@N+, set@N+:
//                        every get / set request, only the Nth of its kind
//                        (from 1), or the Nth and every later one of its kind,
//                        fails with EIO and changes nothing (after 4 gets and
//                        2 sets, "get@5+,set@3+" fails every request on)
//   TANAGER_SIMDRV_TRACE a file; one line is appended per intercepted call
#pragma once

#include <cstddef>
#include <cstdint>

// A node exists when it is listed, or listed as refusing to open.
bool standin_node_exists(const char *path);
bool standin_node_denied(const char *path);

// The environment is read once, when the library loads.
// TANAGER_SIMDRV_FAIL as it was set ("" when not).
const char *standin_fail_list();
// Whether TANAGER_SIMDRV_TRACE names a trace file (format records only then).
bool standin_tracing();

// Whether TANAGER_SIMDRV_FAIL fails the nth request (from 1) of its kind
// (0 get, 1 set).
bool standin_fails(int kind, uint32_t nth);
// The items of a fail list that mean nothing, reported on standard error;
// returns how many.
int  standin_check_fail_list(const char *list);

// Appends one line to the trace file, if tracing.
[[gnu::format(printf, 1, 2)]] void standin_trace(const char *fmt, ...);
// The name of an errno value in the trace.
const char *standin_errname(int e);
// The 8 bytes of a request record as hexadecimal (17 bytes with the end).
void standin_record_hex(const void *rec, char out[17]);

// The C library's open and close, past the stand-in's own.
int standin_libc_open(const char *path, int flags, unsigned mode = 0);
int standin_libc_close(int fdesc);
