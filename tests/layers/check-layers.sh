#!/usr/bin/env bash
# The layer check on a copy of the sources: it passes as they are, and fails
# for each spelling of an include that reaches upwards, for a widget header
# in the services, and when it is given no sources.
#   check-layers.sh CMAKE SOURCE_DIR CHECK_SCRIPT QT_HEADERS
set -u
cmake=$1 sources=$2 check=$3 qt=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

run() { "$cmake" -DSOURCE_DIR="$1" -DQT_HEADERS="$qt" -P "$check" >/dev/null 2>&1; }

cp -r "$sources" "$work/clean"
run "$work/clean" || { echo "FAIL: the sources as they are"; status=1; }

planted=(
    'database/Planted.h|#include "../shell/frmAPI.h"'
    'database/Planted.h|#include <shell/frmAPI.h>'
    'database/Planted.h|#include "./../shell/Layout.h"'
    'search/Planted.cpp|#  include "../cli/Commands.h"'
    'platform/core/Planted.h|#include "../../database/AppContext.h"'
    'platform/core/Planted.h|#include "platform/ui/Modal.h"'
    'platform/ui/Planted.h|#include "shell/frmAPI.h"'
    'database/Planted.h|#include "platform/ui/Modal.h"'
    'convert/Planted.h|#include <QWidget>'
    'convert/Planted.cpp|#include "../shell/Layout.h"'
    'platform/ui/Planted.cpp|#include <sqlite3.h>'
    'help/Planted.h|#include <QtWidgets/QWidget>'
    'database/Planted.h|#include <QWidget>'
    'search/Planted.h|#include <QtGui/QColor>'
    'shell/Planted.h|#include <sqlite3.h>'
    'cli/Planted.h|#include "../shell/frmAPI.h"'
)
for entry in "${planted[@]}"; do
    file=${entry%%|*} line=${entry#*|}
    rm -rf "$work/copy" && cp -r "$sources" "$work/copy"
    printf '%s\n' "$line" > "$work/copy/$file"
    if run "$work/copy"; then
        echo "FAIL: passed with $file: $line"
        status=1
    fi
done

mkdir "$work/empty"
run "$work/empty" && { echo "FAIL: passed with no sources"; status=1; }
run "" && { echo "FAIL: passed without SOURCE_DIR"; status=1; }
exit $status
