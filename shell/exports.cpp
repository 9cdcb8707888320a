// The component library's exported entries. Everything else is hidden.
#include "shell/factory.h"
