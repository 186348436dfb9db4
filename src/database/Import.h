#pragma once

// The import of a declaration file as a new library.

class frmAPI;
class QString;
namespace dao {
class Recordset;
}

// Asks for the library's name (offering the file dialog's FileTitle), stores
// the library and one item per recognised line or type block, and removes
// them all again unless the end of the file is reached. Reports its own
// failures; a failure of the clean-up itself is thrown.
void ImportLibraryFile(frmAPI& form, const QString& path);

// The ID of a new library: 1 for an empty table, else the LibID of the last
// stored row plus 1. Leaves the table recordset on its last row.
int NewLibraryId(dao::Recordset& libraries);
