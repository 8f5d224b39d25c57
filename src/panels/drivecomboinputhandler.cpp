#include "panels/drivecomboinputhandler.h"

#include "panels/dircontainer.h"
#include "panels/drivecombo.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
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
        connect(box, &DriveComboBox::entered, this, [this, box] { enter(box->objectName().toInt()); });
        connect(box, &DriveComboBox::listOpened, this, [this, box] { preselect(box); });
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
// none) and arms the choice; the next one, on either box, takes the entry
// selected in that box's open list and changes its panel when the entry
// differs from the text. Qualifying clicks are left-button releases and
// double clicks on the box, its entry field or its open list.
//
// Opening the list always starts a choice: Qt opens it on the press of the
// arrow (or on a key), selects the box's current entry (which need not be the
// text) and gives that click's release to the list. Only an open list shows
// the user its selection, so a second click outside it takes no entry: the
// panel never goes to an entry the user did not choose.
bool DriveComboInputHandler::mouseClicked(DriveComboBox* box, Qt::MouseButton button, MouseAction action)
{
    if (button != Qt::LeftButton || (action != MouseAction::release && action != MouseAction::doubleClick))
        return false;
    if (!awaitingSecondClick) {
        preselect(box);
        return false;
    }
    const QModelIndexList selected = box->view()->selectionModel()->selectedIndexes();
    if (box->view()->isVisible() && !selected.isEmpty()) {
        const std::string entry = box->pathAt(selected.first().row());
        if (entry != box->pathText()) {
            panelOf(box)->ChangeDirectory(entry);
            box->setPathText(entry);
        }
    }
    awaitingSecondClick = false;
    emit relayoutRequested();
    return false;
}

void DriveComboInputHandler::preselect(DriveComboBox* box)
{
    box->setUpdatesEnabled(false);
    const std::string text = box->pathText();
    int found = -1;
    for (int i = 0; i < box->count() && found < 0; ++i) {
        if (box->pathAt(i) == text)
            found = i;
    }
    // Without an entry equal to the text no entry is current either, so
    // Enter in the open list takes none.
    QItemSelectionModel* selection = box->view()->selectionModel();
    selection->clear();
    if (found >= 0)
        selection->setCurrentIndex(box->model()->index(found, box->modelColumn()),
                                   QItemSelectionModel::ClearAndSelect);
    box->setUpdatesEnabled(true);
    awaitingSecondClick = true;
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
