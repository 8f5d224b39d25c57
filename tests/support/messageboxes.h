#pragma once

class QMessageBox;

namespace testing_support {

// The message boxes on screen now: the first one found, and how many there
// are (a worker's box waits while another is shown).
QMessageBox* visibleMessageBox();
int visibleMessageBoxes();

} // namespace testing_support
