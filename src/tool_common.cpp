// The FPGA register table dump.
#include "tool_common.h"
int reg_dump(int, void *, uint32_t, const char *, const reg_desc *) { return 0; }
