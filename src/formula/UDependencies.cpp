#include "UDependencies.h"
