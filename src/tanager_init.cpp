// Board bring-up (i).
#include "tanager.h"
int cmd_init(int, char **) { return 1; }
int sync_clk_gen(int, void *) { return 0; }
uint32_t check_jesd204_link(int, void *, int) { return 0; }
