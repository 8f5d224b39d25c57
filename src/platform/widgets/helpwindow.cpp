/*
 * A top-level help browser that shows HTML pages from a help library loaded as a ResourceLibrary,
 * and maps windows to help panels through a table read from the language library. associateWith
 * gives a window an F1 shortcut and a HelpLink child, and For walks up a widget's parents to find
 * that link. F1 leads to ShowHelpFor, which reads the window's numeric objectName as its id, looks
 * up the panel, and shows that page or the contents. Pages come from library_ only after
 * addLibraries has loaded one; before that every page shows a not-available notice.
 */
#include "platform/widgets/helpwindow.h"

#include "platform/iexception.h"
#include "platform/resourcelibrary.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdlib>

namespace platform {
namespace {

// Ties a window to its help window; a child object, so it dies with the window.
class HelpLink : public QObject {
public:
    // The window is the QObject parent, so Qt deletes the link with it; both pointers are
    // QPointers and read as null once their object is deleted.
    HelpLink(QWidget* window, HelpWindow* help) : QObject(window), help(help) {}
    // A second F1 shortcut on the same window would make both ambiguous, so
    // the link owns the window's one shortcut.
    ~HelpLink() override { delete key.data(); }
    QPointer<HelpWindow> help;
    QPointer<QShortcut> key;
};

const char* const usingHelpPage =
    "<html><body><h1>Using help</h1>"
    "<p>Press <b>F1</b> in any window or dialog to see the help for it.</p>"
    "<p>Words that are underlined are links: click one to go to the page it names. "
    "<b>Back</b> returns to the page you saw before, <b>Forward</b> goes on again, "
    "and <b>Contents</b> shows the list of every help page.</p>"
    "<p>The Help menu of the main window shows the help index, the keys you can use, "
    "and this page.</p></body></html>";

} // namespace

HelpWindow::HelpWindow(const ResourceLibrary& languageLibrary, unsigned long helpTableId, QWidget* frame)
    : QWidget(nullptr, Qt::Window),
      browser_(new QTextBrowser(this))
{
    table_ = ParseHelpTable(languageLibrary.ReadResource("helptable/" + std::to_string(helpTableId) + ".txt"));

    // An open help window must not keep the program alive once the main
    // window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(560, 480);

    auto* contents = new QPushButton(tr("&Contents"), this);
    auto* back = new QPushButton(tr("&Back"), this);
    auto* forward = new QPushButton(tr("&Forward"), this);
    // Both start disabled because the history is empty; backwardAvailable and forwardAvailable
    // enable them as the browser moves.
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(contents, &QPushButton::clicked, this, &HelpWindow::ShowContents);
    connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward, &QPushButton::clicked, browser_, &QTextBrowser::forward);
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
    // Links to outside addresses open in the desktop's browser, not in this window.
    browser_->setOpenExternalLinks(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(contents);
    buttons->addWidget(back);
    buttons->addWidget(forward);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(browser_);

    if (frame != nullptr)
        associateWith(frame);
}

HelpWindow::~HelpWindow()
{
    // The browser's document refers to the library's registered resources.
    browser_->clear();
}

void HelpWindow::addLibraries(const std::string& fileName)
{
    std::string stem = fileName;
    std::string extension = ".hlp";
    // Splits at the last dot unless it is the first character: "guide.hlp" gives guide and .hlp,
    // "guide" gives guide with the default .hlp, and ".hlp" is kept whole with .hlp added.
    if (const std::size_t dot = fileName.rfind('.'); dot != std::string::npos && dot > 0) {
        stem = fileName.substr(0, dot);
        extension = fileName.substr(dot);
    }
    try {
        // The new library is built before the old one is replaced, so a failure leaves the current
        // library and page in place; the browser is cleared first because its document refers to
        // the old library's resources.
        auto library = std::make_unique<ResourceLibrary>(stem, extension);
        browser_->clear();
        library_ = std::move(library);
    } catch (const IException& error) {
        // Any IException from loading is rethrown as IInvalidRequest that keeps the original error
        // number.
        IInvalidRequest request("The help library " + fileName + " cannot be opened.", error.errorId());
        request.addLocation({__FILE__, "HelpWindow::addLibraries()", static_cast<unsigned long>(__LINE__)});
        throw request;
    }
}

void HelpWindow::setTitle(const std::string& title)
{
    setWindowTitle(QString::fromStdString(title));
}

void HelpWindow::showPage(const std::string& page)
{
    currentPage_ = page;
    // Without a library, or with a page it lacks, an HTML-escaped notice is shown instead;
    // currentPage_ is recorded in both cases.
    if (library_ && library_->HasResource(page)) {
        // resourcePath already starts with ':', so adding "qrc" gives a qrc:/kestal-module-N/page
        // URL against which the page's relative links resolve.
        browser_->setSource(QUrl(QStringLiteral("qrc") + QString::fromStdString(library_->resourcePath(page))));
    } else {
        browser_->setHtml(tr("<p>The help page %1 is not available.</p>").arg(QString::fromStdString(page).toHtmlEscaped()));
    }
    present();
}

void HelpWindow::present()
{
    // raise and activateWindow bring an already open window to the front as well.
    show();
    raise();
    activateWindow();
}

void HelpWindow::ShowPanel(unsigned long panelId)
{
    // Panel 330 shows the page "330.html".
    showPage(std::to_string(panelId) + ".html");
}

void HelpWindow::ShowContents()
{
    showPage("contents.html");
}

void HelpWindow::ShowUsingHelp()
{
    currentPage_ = "using help";
    browser_->setHtml(QString::fromUtf8(usingHelpPage));
    present();
}

void HelpWindow::ShowHelpFor(const QWidget* window)
{
    // A null window or one without a numeric name looks up id 0; no entry gives panel 0, which
    // falls back to the contents page.
    const unsigned long panel = PanelForWindow(WindowId(window));
    if (panel != 0)
        ShowPanel(panel);
    else
        ShowContents();
}

void HelpWindow::setActiveWindow(QWidget* window)
{
    // While this is non-null, F1 in any associated window shows help for it rather than for the
    // window where the key was pressed.
    activeWindow_ = window;
}

void HelpWindow::associateWith(QWidget* window)
{
    if (window == nullptr)
        return;
    // HelpLink has no meta-object of its own, so findChildren<HelpLink*>
    // would match every child; dynamic_cast tells them apart.
    for (QObject* child : window->children()) {
        // Deleting an earlier link deletes its shortcut as well, so calling this again leaves the
        // window one F1 shortcut, tied to this help window.
        if (auto* old = dynamic_cast<HelpLink*>(child))
            delete old;
    }
    auto* link = new HelpLink(window, this);
    auto* key = new QShortcut(QKeySequence::HelpContents, window);
    // WindowShortcut fires only while this window is active, so F1 is not taken by another
    // window's shortcut.
    key->setContext(Qt::WindowShortcut);
    link->key = key;
    QPointer<QWidget> pressedIn = window;
    connect(key, &QShortcut::activated, this, [this, pressedIn] {
        ShowHelpFor(activeWindow_ ? activeWindow_.data() : pressedIn.data());
    });
}

HelpWindow* HelpWindow::For(const QWidget* window)
{
    // Checks the window, then each parent up to the top; a link whose help window was deleted is
    // passed over and the search goes on.
    for (const QWidget* w = window; w != nullptr; w = w->parentWidget()) {
        for (QObject* child : w->children()) {
            auto* link = dynamic_cast<HelpLink*>(child);
            if (link && link->help)
                return link->help.data();
        }
    }
    return nullptr;
}

unsigned long HelpWindow::PanelForWindow(unsigned long windowId) const
{
    const auto it = table_.find(windowId);
    return it == table_.end() ? 0 : it->second;
}

unsigned long HelpWindow::WindowId(const QWidget* window)
{
    if (window == nullptr)
        return 0;
    bool ok = false;
    // An objectName of "330" gives 330; an empty or non-numeric name gives 0.
    const unsigned long id = window->objectName().toULong(&ok);
    return ok ? id : 0;
}

std::map<unsigned long, unsigned long> HelpWindow::ParseHelpTable(const std::string& content)
{
    std::map<unsigned long, unsigned long> table;
    for (const std::string& line : ResourceLines(content)) {
        char* rest = nullptr;
        // Each line is a window number, a tab and a panel number, so "12", a tab, "330" maps
        // window 12 to panel 330. A panel that does not parse or is 0 is skipped, keeping 0 free
        // to mean no panel; a repeated window keeps its last panel.
        const unsigned long window = std::strtoul(line.c_str(), &rest, 10);
        if (rest == line.c_str() || *rest != '\t')
            continue;
        const char* panelText = rest + 1;
        const unsigned long panel = std::strtoul(panelText, &rest, 10);
        if (rest != panelText && panel != 0)
            table[window] = panel;
    }
    return table;
}

} // namespace platform
