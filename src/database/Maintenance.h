#pragma once

// Compact and repair of the open database: each closes the connection,
// rebuilds the file and opens it again.

class AppContext;
class Progress;

void compactDatabase(AppContext& context, Progress& progress);
void repairDatabase(AppContext& context, Progress& progress);
