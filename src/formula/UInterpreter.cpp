#include "UInterpreter.h"
