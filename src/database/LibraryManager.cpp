#include "database/Commands.h"

FileTail ManageLibrariesCommand(frmAPI& /*form*/, bool& /*InTrans*/) {
    return FileTail::Full;
}
