#include "support/messageboxes.h"

#include <QApplication>
#include <QMessageBox>

namespace testing_support {

namespace {

QList<QMessageBox*> VisibleBoxes()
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

QMessageBox* VisibleMessageBox()
{
    const QList<QMessageBox*> boxes = VisibleBoxes();
    return boxes.isEmpty() ? nullptr : boxes.first();
}

int VisibleMessageBoxes()
{
    return static_cast<int>(VisibleBoxes().size());
}

} // namespace testing_support
