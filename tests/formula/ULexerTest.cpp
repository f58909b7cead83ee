#include "formula/ULexer.h"
