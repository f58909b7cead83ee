#include "UParser.h"
