#include "ULexer.h"
