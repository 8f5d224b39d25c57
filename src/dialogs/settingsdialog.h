#pragma once

#include "utility/childhelp.h"

#include <QDialog>

#include <string>
#include <vector>

class Notebook;
class QGridLayout;
class QPushButton;
class SettingsPage;

// The modal notebook in which the user edits every option of `settings`:
// the panels' start directories, the confirmations, the decoder's and the
// encoder's options and the language. Made once by the main window and shown
// again at every EditSettings: each showing refills every page from
// `settings` and opens on the first. OK copies every page into `settings`
// (in memory; the file is written when Kestal ends), Cancel changes nothing.
//
// Template 1016 gives the notebook's title; its client is built in code. The
// notebook's and the dialog's sizes follow from the directory page's size
// (+20 in width; +170 by +155), and the three buttons share the minimum size
// made from the OK text, at least as high as the style's push button. The
// client canvas is a grid without spacing or margins, so its empty rows and
// columns are the margins; every expandable column stretches alike, the
// buttons fill their cells' width but keep their height, and only the
// notebook's row takes the room a larger dialog gives (a growing gap above
// the buttons opens an empty band under the notebook). The notebook is a
// QTabWidget with its tabs on the right, text level, each tab the designed
// width plus the padding the style draws around a tab's text. Enter presses
// the push button with the focus, OK when the focus is elsewhere (all five
// are auto-default), so Enter on a focused Cancel never applies the edits.
// Browse uses Qt's non-native QFileDialog in directory mode, which hands back
// the directory the user went into or selected: no handler of our own watches
// its list. Options are read and written whole while jobs run (see
// SettingsProfile).
class SettingsDialog : public QDialog, public ChildFrameHelpHandler {
    Q_OBJECT
public:
    enum { templateId = 1016, helpPanelId = 213 };
    enum Result { ok = 1, cancel = 2 };
    enum Control {
        clientCanvasId = 32776,
        okButtonId = 1017,
        cancelButtonId = 1019,
        helpButtonId = 32874,
        notebookId = 1,
        directoryPageId = 2,
        confirmPageId = 3,
        decodePageId = 4,
        encodePageId = 5,
        languagePageId = 6,
    };
    enum : unsigned long {
        okText = 3006,
        cancelText = 3005,
        helpText = 32874,
        browseTitleText = 256,
        directoryTabText = 3002,
        directoryStatusText = 3001,
        confirmTabText = 3004,
        confirmStatusText = 3003,
        decodeTabText = 3013,
        decodeStatusText = 3012,
        encodeTabText = 32930,
        encodeStatusText = 32931,
        languageTabText = 32990,
        languageStatusText = 32991,
    };

    // Builds the whole notebook. Throws (IException family) when the
    // language module lacks a template or a text.
    explicit SettingsDialog(QWidget* owner);
    ~SettingsDialog() override;

    // Refills every page, opens the first and runs the dialog: 1 after OK,
    // 2 after Cancel.
    int showModally();
    // A push button's command; false for one the dialog does not know.
    bool command(int id);
    // The standard file dialog, choosing a directory; true and the path
    // filled when the user chose one.
    bool BrowseDirectory(std::string& path);

    // Escape and closing the window go the way of Cancel.
    void reject() override;

    QWidget* clientCanvas;
    QPushButton* okButton;
    QPushButton* cancelButton;
    QPushButton* helpButton;
    Notebook* notebook;
    // The notebook's pages in order, the directory page first.
    std::vector<SettingsPage*> pages;

    // The page of that class.
    template <typename Page>
    Page* page() const
    {
        for (SettingsPage* each : pages) {
            if (auto* found = dynamic_cast<Page*>(each))
                return found;
        }
        return nullptr;
    }

private:
    void ArrangeCanvas(QGridLayout* canvas);
    void sizeButtonsAndTabs();
    // Runs a command from a button: a failure is shown over the dialog, as
    // letting it leave through Qt's event handling would end the program.
    void runCommand(int id);
};
