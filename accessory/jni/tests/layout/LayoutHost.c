/* The header as plain C on the build host, where its layout assertions hold too. */
#include <libkiro/zelKIRO.h>
