// The FPGA register dump command (d).
#include "tanager.h"
int cmd_dump(int, char **) { return 1; }
