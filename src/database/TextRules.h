#pragma once

#include <QString>

// Replaces every occurrence of find (letter case ignored) by replacement;
// an inserted replacement is never searched again.
QString StripChars(const QString& text, const QString& find, const QString& replacement);
