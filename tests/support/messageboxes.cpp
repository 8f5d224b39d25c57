/*
 * Finds the message boxes now shown among the application's top-level windows, and checks that a
 * UiBridge has worked through everything posted to it before now.
 */
#include "support/messageboxes.h"

#include "platform/uibridge.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>

namespace testing_support {

namespace {

QList<QMessageBox*> visibleBoxes()
{
    QList<QMessageBox*> boxes;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(top);
        // A closed box that still exists is left out.
        if (box != nullptr && box->isVisible())
            boxes.append(box);
    }
    return boxes;
}

} // namespace

QMessageBox* visibleMessageBox()
{
    const QList<QMessageBox*> boxes = visibleBoxes();
    return boxes.isEmpty() ? nullptr : boxes.first();
}

int visibleMessageBoxes()
{
    return static_cast<int>(visibleBoxes().size());
}

bool bridgeReachedHere(platform::UiBridge& bridge)
{
    platform::UiBridge::Owner owner(bridge);
    bool ran = false;
    owner.post([&ran] { ran = true; });
    // qWaitFor handles events while it waits, which lets the posted call run on this thread.
    return QTest::qWaitFor([&ran] { return ran; }, 10000);
}

} // namespace testing_support
