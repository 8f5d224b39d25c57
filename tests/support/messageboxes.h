#pragma once

class QMessageBox;

namespace platform {
class UiBridge;
}

namespace testing_support {

// The message boxes on screen now: the first one found, and how many there
// are (a worker's box waits while another is shown).
QMessageBox* visibleMessageBox();
int visibleMessageBoxes();

// Waits until a call posted on `bridge` now has run on this (the
// user-interface) thread: every call and question queued before it has then
// been taken, so a box that was to wait behind an open one has had its chance
// to show. False when the call did not run within 10 s.
bool bridgeReachedHere(platform::UiBridge& bridge);

} // namespace testing_support
