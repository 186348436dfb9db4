#pragma once

// Start-up and the reporting of failures.

#include <exception>
#include <memory>

class AppContext;
class frmAPI;

// Start-up: opens the context's database (offering a repair while it is
// damaged), shows the main window and fills its option lists. Null when the
// program ends without a window.
std::unique_ptr<frmAPI> Main(AppContext& context);

// The failure's message text with the information icon and an OK button.
void ReportFailure(const std::exception& failure);
