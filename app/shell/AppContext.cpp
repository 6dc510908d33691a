// The running application's context and commands: the application object, when it provides them.
#include "AppContext.h"
#include "AppCommands.h"

IAppContext* AppContext()
{
    return dynamic_cast<IAppContext*>(AfxGetApp());
}

IAppCommands* AppCommands()
{
    return dynamic_cast<IAppCommands*>(AfxGetApp());
}
