#include "support/messageboxes.h"

#include <QApplication>
#include <QMessageBox>

namespace testing_support {

namespace {

QList<QMessageBox*> visibleBoxes()
{
    QList<QMessageBox*> boxes;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(top);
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

} // namespace testing_support
