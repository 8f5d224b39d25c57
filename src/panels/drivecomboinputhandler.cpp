#include "panels/drivecomboinputhandler.h"

#include "panels/dircontainer.h"
#include "panels/drivecombo.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

DriveComboInputHandler::DriveComboInputHandler(DriveComboBox* leftBox, DirectoryContainer* leftPanel,
                                               DriveComboBox* rightBox, DirectoryContainer* rightPanel)
    : leftBox(leftBox)
    , leftPanel(leftPanel)
    , rightBox(rightBox)
    , rightPanel(rightPanel)
{
}

void DriveComboInputHandler::attach()
{
    for (DriveComboBox* box : {leftBox, rightBox}) {
        box->installEventFilter(this);
        box->lineEdit()->installEventFilter(this);
        box->view()->viewport()->installEventFilter(this);
        connect(box, &DriveComboBox::listOpenedByMouse, this,
                [this, box] { mouseClicked(box, Qt::LeftButton, MouseAction::release); });
    }
}

DirectoryContainer* DriveComboInputHandler::panelOf(const DriveComboBox* box) const
{
    return box == leftBox ? leftPanel : rightPanel;
}

bool DriveComboInputHandler::enter(int controlId)
{
    DriveComboBox* box = nullptr;
    for (DriveComboBox* candidate : {leftBox, rightBox}) {
        if (candidate->objectName().toInt() == controlId)
            box = candidate;
    }
    if (box == nullptr)
        return false;
    panelOf(box)->ChangeDirectory(box->pathText());
    emit relayoutRequested();
    return true;
}

// The list of a drive box is chosen from in two clicks. The first qualifying
// click on either box selects the list entry that equals the box's text (or
// none) and arms the choice; the next one, on either box, takes that box's
// selected entry and changes its panel when the entry differs from the text.
// Qualifying clicks are left-button releases and double clicks on the box,
// its entry field or its open list; the press that opens the list counts as
// a release, because Qt gives that click's release to the list.
bool DriveComboInputHandler::mouseClicked(QObject* window, Qt::MouseButton button, MouseAction action)
{
    if (button != Qt::LeftButton || (action != MouseAction::release && action != MouseAction::doubleClick))
        return false;
    DriveComboBox* box = window == leftBox ? leftBox : rightBox;
    QItemSelectionModel* selection = box->view()->selectionModel();

    if (awaitingSecondClick) {
        const QModelIndexList selected = selection->selectedIndexes();
        if (!selected.isEmpty()) {
            const std::string entry = box->pathAt(selected.first().row());
            if (entry != box->pathText()) {
                panelOf(box)->ChangeDirectory(entry);
                box->setPathText(entry);
            }
        }
        awaitingSecondClick = false;
        emit relayoutRequested();
    } else {
        box->setUpdatesEnabled(false);
        const std::string text = box->pathText();
        int found = -1;
        for (int i = 0; i < box->count() && found < 0; ++i) {
            if (box->pathAt(i) == text)
                found = i;
        }
        selection->clearSelection();
        if (found >= 0)
            selection->setCurrentIndex(box->model()->index(found, box->modelColumn()),
                                       QItemSelectionModel::ClearAndSelect);
        box->setUpdatesEnabled(true);
        awaitingSecondClick = true;
    }
    return false;
}

DriveComboBox* DriveComboInputHandler::boxOf(QObject* watched) const
{
    for (DriveComboBox* box : {leftBox, rightBox}) {
        if (watched == box || watched == box->lineEdit() || watched == box->view()->viewport())
            return box;
    }
    return nullptr;
}

bool DriveComboInputHandler::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    // Enter in a box's entry field. (QLineEdit::returnPressed would not do:
    // the combo box hands the same key to its entry field a second time.)
    if (type == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            for (DriveComboBox* box : {leftBox, rightBox}) {
                if (watched == box->lineEdit())
                    enter(box->objectName().toInt());
            }
        }
        return false;
    }
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
        || type == QEvent::MouseButtonDblClick) {
        if (DriveComboBox* box = boxOf(watched)) {
            const auto action = type == QEvent::MouseButtonPress     ? MouseAction::press
                                : type == QEvent::MouseButtonRelease ? MouseAction::release
                                                                     : MouseAction::doubleClick;
            return mouseClicked(box, static_cast<QMouseEvent*>(event)->button(), action);
        }
    }
    return false;
}
