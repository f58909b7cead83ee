#include "UElementCore.h"
