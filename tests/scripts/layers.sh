#!/usr/bin/env bash
# Checks the layer check on small trees of its own, with the map this build
# wrote: each case is one file in one folder with one include, and whether
# the check must accept it.
# Arguments: the layer map (kestal_layers.cmake) and cmake/CheckLayers.cmake.
set -euo pipefail

map="${1:?usage: layers.sh LAYER_MAP CHECK_SCRIPT}"
check="${2:?usage: layers.sh LAYER_MAP CHECK_SCRIPT}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

failed=0
# case FOLDER INCLUDE-LINE accept|reject
case_() {
  local folder="$1" line="$2" expected="$3" tree
  tree="$(mktemp -d "$work/tree.XXXXXX")"
  mkdir -p "$tree/$folder"
  printf '%s\n' "$line" >"$tree/$folder/probe.cpp"
  local got=accept
  cmake -DLAYERS="$map" -DROOT="$tree" -P "$check" >"$tree.log" 2>&1 || got=reject
  if [ "$got" != "$expected" ]; then
    echo "FAIL: $folder with $line: expected $expected, got $got" >&2
    cat "$tree.log" >&2
    failed=1
  fi
}

# A platform header whose name starts with "w" is a platform header.
case_ src/core '#include "platform/wait.h"' accept
case_ src/platform '#include "platform/workerthread.h"' accept
# Only what a layer links, never a layer above it.
case_ src/core '#include "engine/decode.h"' reject
case_ src/engine '#include "widgets/menus.h"' reject
case_ src/widgets '#include "engine/decode.h"' reject
case_ src/panels '#include "engine/decode.h"' reject
case_ src/panels '#include "dialogs/dialogframe.h"' reject
case_ src/dialogs '#include "utility/childhelp.h"' accept
case_ src/app '#include "engine/decode.h"' accept
case_ src/app '#include "widgets/menus.h"' accept
# tools/ is checked as the layer above the engine, without a display.
case_ tools '#include "engine/dropqueue.h"' accept
case_ tools '#include "widgets/menus.h"' reject
case_ tools '#include "app/mainwindow.h"' reject
case_ tools '#include <QWidget>' reject
case_ tools '#include <QCoreApplication>' accept
# Qt beyond QtCore only where a display may be needed.
case_ src/engine '#include <QtGui/QImage>' reject
case_ src/engine '#include <QtCore/QString>' accept
case_ src/widgets '#include <QWidget>' accept

[ "$failed" = 0 ] && echo "PASS: the layer check"
exit "$failed"
