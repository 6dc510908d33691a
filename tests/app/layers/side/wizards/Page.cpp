// A wizard page that uses a view: views and wizards know nothing of each other.
#include "BackupView.h"
