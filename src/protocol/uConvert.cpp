#include "uConvert.h"
