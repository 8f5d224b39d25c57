#include "dialogs/settingsdialog.h"

#include "core/language.h"
#include "dialogs/confirmpage.h"
#include "dialogs/decodeoptionspage.h"
#include "dialogs/dialogframe.h"
#include "dialogs/directorypage.h"
#include "dialogs/encodeoptionspage.h"
#include "dialogs/languagepage.h"
#include "dialogs/notebook.h"
#include "platform/iexception.h"
#include "platform/messagebox.h"
#include "widgets/helpwindow.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <sstream>

namespace {

// A page of the notebook: its class (which knows its template), its window
// id, and the texts of its tab and of its status line.
struct PageEntry {
    SettingsPage* (*make)(int id, QWidget* notebook);
    int id;
    unsigned long tabText;
    unsigned long statusText;
};

template <typename Page>
SettingsPage* makePage(int id, QWidget* notebook)
{
    return new Page(id, notebook);
}

// The pages in notebook order; building, filling and applying go through
// them in this order.
const PageEntry pageList[] = {
    {makePage<DirectoryPage>, SettingsDialog::directoryPageId, SettingsDialog::directoryTabText,
     SettingsDialog::directoryStatusText},
    {makePage<ConfirmPage>, SettingsDialog::confirmPageId, SettingsDialog::confirmTabText,
     SettingsDialog::confirmStatusText},
    {makePage<DecodeOptionsPage>, SettingsDialog::decodePageId, SettingsDialog::decodeTabText,
     SettingsDialog::decodeStatusText},
    {makePage<EncodeOptionsPage>, SettingsDialog::encodePageId, SettingsDialog::encodeTabText,
     SettingsDialog::encodeStatusText},
    {makePage<LanguagePage>, SettingsDialog::languagePageId, SettingsDialog::languageTabText,
     SettingsDialog::languageStatusText},
};

// The width of the widest word (white-space separated) of a text.
int widestWord(const QFontMetrics& metrics, const std::string& text)
{
    std::istringstream words(text);
    int widest = 0;
    for (std::string word; words >> word;)
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(word)));
    return widest;
}

} // namespace

SettingsDialog::SettingsDialog(QWidget* owner) : QDialog(owner)
{
    // The frame: its title and its id from template 1016; the client is
    // built here.
    QWidget* frameForm = dialogs::loadTemplateForm(this, templateId);
    setWindowTitle(frameForm->windowTitle());
    setObjectName(QString::number(templateId));
    delete frameForm;

    clientCanvas = new QWidget(this);
    clientCanvas->setObjectName(QString::number(clientCanvasId));
    okButton = new QPushButton(clientCanvas);
    okButton->setObjectName(QString::number(okButtonId));
    cancelButton = new QPushButton(clientCanvas);
    cancelButton->setObjectName(QString::number(cancelButtonId));
    helpButton = new QPushButton(clientCanvas);
    helpButton->setObjectName(QString::number(helpButtonId));
    notebook = new Notebook(notebookId, clientCanvas);
    for (const PageEntry& entry : pageList)
        pages.push_back(entry.make(entry.id, notebook));
    const DirectoryPage* directoryPage = page<DirectoryPage>();
    auto* leftBrowse = directoryPage->control<QPushButton>(DirectoryPage::leftBrowseId);
    auto* rightBrowse = directoryPage->control<QPushButton>(DirectoryPage::rightBrowseId);

    // Help: the owner's help window serves the dialog and its pages.
    if (platform::HelpWindow* help = platform::HelpWindow::forWindow(owner))
        help->associateWith(this);
    handleEventsFor(this);

    for (QPushButton* button : {okButton, cancelButton, helpButton, leftBrowse, rightBrowse}) {
        const int id = button->objectName().toInt();
        connect(button, &QPushButton::clicked, this, [this, id] { runCommand(id); });
    }

    okButton->setDefault(true);
    okButton->setText(QString::fromStdString(loadText(okText)));
    cancelButton->setText(QString::fromStdString(loadText(cancelText)));
    helpButton->setText(QString::fromStdString(loadText(helpText)));
    helpButton->setFocusPolicy(Qt::ClickFocus);
    // Enter presses the button that has the focus, OK when none has.
    for (QPushButton* button : {okButton, cancelButton, helpButton, leftBrowse, rightBrowse})
        button->setAutoDefault(true);

    const QSize pageSize = directoryPage->pageDialogSize();
    notebook->setMinimumSize(pageSize.width() + 20, pageSize.height());
    for (std::size_t i = 0; i < pages.size(); ++i)
        notebook->addPage(pages[i], loadText(pageList[i].tabText), loadText(pageList[i].statusText));
    sizeButtonsAndTabs();

    auto* canvas = new QGridLayout(clientCanvas);
    ArrangeCanvas(canvas);
    auto* client = new QVBoxLayout(this);
    client->setContentsMargins(0, 0, 0, 0);
    client->addWidget(clientCanvas);

    resize(pageSize + QSize(170, 155));
}

SettingsDialog::~SettingsDialog() = default;

// Measured in the notebook's font: the buttons share one minimum size, made
// for the widest word of the OK text; the tabs are made for the widest word
// of the second page's tab text.
void SettingsDialog::sizeButtonsAndTabs()
{
    const QFontMetrics metrics(notebook->font());
    const QSize buttonSize(widestWord(metrics, loadText(okText)) + 5, metrics.height() + 10);
    for (QPushButton* button : {okButton, cancelButton, helpButton}) {
        button->setMinimumSize(buttonSize);
        // Each fills its cell, whatever its own text asks for.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        button->setFixedHeight(std::max(buttonSize.height(), button->sizeHint().height()));
    }
    notebook->setMajorTabSize({widestWord(metrics, loadText(confirmTabText)) + 8, metrics.height() + 6});
}

// Eight columns and four rows, the empty ones as margins and gaps: the
// notebook across row 1, the buttons in columns 2, 4 and 6 of row 3.
void SettingsDialog::ArrangeCanvas(QGridLayout* canvas)
{
    canvas->setContentsMargins(0, 0, 0, 0);
    canvas->setSpacing(0);
    canvas->addWidget(notebook, 0, 0, 1, 8);
    canvas->addWidget(okButton, 2, 1);
    canvas->addWidget(cancelButton, 2, 3);
    canvas->addWidget(helpButton, 2, 5);
    const int rowHeights[] = {50, 15, 10, 20};
    for (int row = 0; row < 4; ++row) {
        canvas->setRowMinimumHeight(row, rowHeights[row]);
        // The notebook takes the room a larger dialog gives; the gaps
        // around the buttons keep their size.
        canvas->setRowStretch(row, row == 0 ? 1 : 0);
    }
    const int columnWidths[] = {6, 8, 6, 8, 6, 8, 20, 20};
    for (int column = 0; column < 8; ++column) {
        canvas->setColumnMinimumWidth(column, columnWidths[column]);
        canvas->setColumnStretch(column, 1);
    }
}

int SettingsDialog::showModally()
{
    notebook->setCurrentIndex(0);
    for (SettingsPage* each : pages)
        each->FillFromSettings();
    page<DirectoryPage>()->leftDirField->setFocus();
    return exec();
}

bool SettingsDialog::command(int id)
{
    switch (id) {
    case okButtonId:
        // The language page, last, may say that the new language waits for
        // the next start.
        for (SettingsPage* each : pages)
            each->ApplyToSettings();
        done(ok);
        return true;
    case cancelButtonId:
        done(cancel);
        return true;
    case helpButtonId:
        if (platform::HelpWindow* help = platform::HelpWindow::forWindow(this))
            help->showPanel(helpPanelId);
        return true;
    case DirectoryPage::leftBrowseId:
    case DirectoryPage::rightBrowseId: {
        std::string path;
        if (BrowseDirectory(path))
            page<DirectoryPage>()->fieldOf(id)->setText(dialogs::shownText(path));
        return true;
    }
    default:
        return false;
    }
}

void SettingsDialog::runCommand(int id)
{
    try {
        command(id);
    } catch (const IException& exception) {
        platform::showException(exception, this);
    }
}

// Qt's directory mode keeps the file dialog's name field on the directory
// the user went into last, so OK hands back the directory entered.
bool SettingsDialog::BrowseDirectory(std::string& path)
{
    try {
        QFileDialog files(this, QString::fromStdString(loadText(browseTitleText)));
        // Our own dialog, owned by and modal over this one on every desktop.
        files.setOption(QFileDialog::DontUseNativeDialog);
        files.setFileMode(QFileDialog::Directory);
        files.setOption(QFileDialog::ShowDirsOnly);
        if (files.exec() != QDialog::Accepted || files.selectedFiles().isEmpty())
            return false;
        path = dialogs::bytesOfText(files.selectedFiles().constFirst());
        return true;
    } catch (const IException& exception) {
        platform::showException(exception, this);
        return false;
    }
}

void SettingsDialog::reject()
{
    runCommand(cancelButtonId);
}
