// Checks the record layouts and enumeration values in every build of the service.
#include "JbrRecordChecks.h"
