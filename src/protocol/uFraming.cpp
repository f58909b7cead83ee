#include "uFraming.h"
