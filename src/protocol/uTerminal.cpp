#include "uTerminal.h"
