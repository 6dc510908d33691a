// A job-layer source that reaches into the application class instead of IAppContext: the include
// the layer check refuses, though it points down.
#include "Frame.h"
#include "CKestBackXApp.h"
