/*
 * Answers the Help menu by index: two entries open the same help file, one of them passing
 * "contents", a third shows a modal dialog, and an index such as 2 does nothing.
 */
#include "help/AboutText.h"
#include "platform/ui/HelpViewer.h"
#include "platform/ui/Modal.h"
#include "shell/frmAPI.h"
#include "shell/frmAbout.h"

void frmAPI::mnH_Click(int index) {
    constexpr int Help = 0, Contents = 1, About = 3;
    switch (index) {
    case Help:
        showHelpFile(*this, helpFilePath());
        break;
    case Contents:
        showHelpFile(*this, helpFilePath(), QStringLiteral("contents"));
        break;
    case About: {
        // Loaded afresh at every showing, so the text is built anew.
        frmAbout about(ctx_, this);
        ShowModal(about);
        break;
    }
    default:
        break;
    }
}
