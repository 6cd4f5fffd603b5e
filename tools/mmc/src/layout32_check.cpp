// Compiled with -m32 only: the descriptor layout asserts must also hold on a 32-bit device.
#include "mmc_command.h"
