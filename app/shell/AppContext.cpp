// The running application's context: the application object, when it provides one.
#include "AppContext.h"

IAppContext* AppContext()
{
    return dynamic_cast<IAppContext*>(AfxGetApp());
}
