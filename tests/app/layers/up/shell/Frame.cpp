// A shell source that builds a view: the include the layer check refuses.
#include "Frame.h"
#include "BackupView.h"
