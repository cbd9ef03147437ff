// The chip register commands (dd, wd, rd, rs).
#include "tanager.h"
int cmd_dump_dev(int, char **) { return 1; }
int cmd_write_dev(int, char **) { return 1; }
int cmd_read_dev(int, char **) { return 1; }
int cmd_ref_clk_sel(int, char **) { return 1; }
