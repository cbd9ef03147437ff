// ADC FIFO capture (c).
#include "tanager.h"
int cmd_capture(int, char **) { return 1; }
