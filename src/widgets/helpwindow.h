#pragma once

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <string>

class QTextBrowser;

namespace platform {

class ResourceLibrary;

// The application's help window: a top-level text browser over a help
// library (a resource module "<language>.hlp" holding "<panel id>.html" for
// every help panel and "contents.html"). A help table of the language module
// ("helptable/<id>.txt": WINDOW ID<TAB>PANEL ID per line) says which panel
// serves which window; a window's id is its object name.
//
// Qt blocks every window outside an application-modal dialog, so each showing
// makes the help window a transient of the active modal dialog (owned by it,
// not a child deleted with it), or of none: it then stands above the dialog
// and takes input beside it. Until the help window has a frame of its own,
// the frame the window manager adds is taken from its owner's. It does not
// keep the program running once the main window closes.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    // Reads the help table; IAccessError when the module lacks it. The frame
    // is associated with the help window at once.
    HelpWindow(const ResourceLibrary& languageLibrary, unsigned long helpTableId, QWidget* frame);
    ~HelpWindow() override;

    // Opens the help library of that file name (e.g. "english.hlp").
    // IInvalidRequest when it cannot be loaded.
    void addLibraries(const std::string& fileName);
    void setTitle(const std::string& title);

    void showPanel(unsigned long panelId);
    // The panel for a question that waits in `window` (a message box): help
    // comes up beside that window and above it, usable while it stays open.
    void showPanel(unsigned long panelId, QWidget* window);
    void showContents();
    void showUsingHelp();
    // The panel of the window's id in the help table, or the contents.
    void showHelpFor(const QWidget* window);

    // The window the help key serves while it is active (a dialog tells the
    // help window when it gains and loses activation); null: the window in
    // which the key was pressed.
    void setActiveWindow(QWidget* window);
    QWidget* activeWindow() const { return activeWindow_.data(); }

    // Makes F1 in that window (and its children) show its help, and lets
    // forWindow() find this help window from it.
    void associateWith(QWidget* window);
    // The help window associated with a window or with one of its parents.
    static HelpWindow* forWindow(const QWidget* window);

    // 0 when the table has no panel for the window id.
    unsigned long panelForWindow(unsigned long windowId) const;
    // A window's numeric id: its object name, or 0.
    static unsigned long windowId(const QWidget* window);
    static std::map<unsigned long, unsigned long> parseHelpTable(const std::string& content);

    // Where a help window whose frame has the given size goes: beside the
    // frame of the window it serves, on the right where there is room, else
    // on the left, else narrowed to the wider side when that holds half its
    // width, else over it; always wholly within the room (cut to it).
    static QRect placement(const QRect& ownerFrame, const QSize& frameSize, const QRect& room);

    // The page shown: "<panel id>.html", "contents.html", "using help", or empty.
    std::string currentPage() const { return currentPage_; }
    QTextBrowser* browser() const { return browser_; }

private:
    void showPage(const std::string& page, QWidget* over = nullptr);
    void present(QWidget* over);
    void placeBeside(const QWidget* owner);

    QTextBrowser* browser_;
    std::unique_ptr<ResourceLibrary> library_;
    std::map<unsigned long, unsigned long> table_;
    QPointer<QWidget> activeWindow_;
    std::string currentPage_;
};

} // namespace platform
