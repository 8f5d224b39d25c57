#pragma once

#include <string>

class QWidget;

namespace platform { class UiBridge; }

// The questions a job asks, callable from any thread. On the user-interface
// thread the dialog runs at once; from a worker it runs on the user-interface
// thread, through `bridge`, while the worker waits. A request refused at
// shutdown answers 2 (cancel) and leaves the name empty. A language library
// without the dialog's template gives IAccessError, on the asking thread. The
// dialog's answer comes back through a shared object, never through the
// worker's stack, so a refused question leaves nothing pointing into it.

// The overwrite question (OverwriteDialog): 1 with newFileName empty to
// overwrite or set to the name to write instead, 2 cancel, 3 skip.
int askOverwriteDialog(platform::UiBridge& bridge, QWidget* owner, const std::string& existingPath,
                       const std::string& sourcePath, std::string& newFileName);

// The output-name question (OutputFileNameDialog): 1 with fileName and
// autoNumbering set, 3 skip, anything else (2 for Cancel) stops the output.
int askOutputFileNameDialog(platform::UiBridge& bridge, QWidget* owner, const std::string& defaultDirectory,
                            const std::string& sourcePath, std::string& fileName, bool& autoNumbering);
