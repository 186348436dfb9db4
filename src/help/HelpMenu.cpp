/*
 * An event handler of frmAPI that ignores its argument and does nothing.
 */
#include "shell/frmAPI.h"

void frmAPI::mnH_Click(int /*index*/) {}
