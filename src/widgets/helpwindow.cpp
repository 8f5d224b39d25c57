#include "widgets/helpwindow.h"

#include "platform/iexception.h"
#include "platform/resourcelibrary.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

namespace platform {
namespace {

// Ties a window to its help window; a child object, so it dies with the window.
class HelpLink : public QObject {
public:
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
    table_ = parseHelpTable(languageLibrary.readResource("helptable/" + std::to_string(helpTableId) + ".txt"));

    // An open help window must not keep the program alive once the main
    // window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(560, 480);

    auto* contents = new QPushButton(tr("&Contents"), this);
    auto* back = new QPushButton(tr("&Back"), this);
    auto* forward = new QPushButton(tr("&Forward"), this);
    back->setEnabled(false);
    forward->setEnabled(false);
    connect(contents, &QPushButton::clicked, this, &HelpWindow::showContents);
    connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward, &QPushButton::clicked, browser_, &QTextBrowser::forward);
    connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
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
    if (const std::size_t dot = fileName.rfind('.'); dot != std::string::npos && dot > 0) {
        stem = fileName.substr(0, dot);
        extension = fileName.substr(dot);
    }
    try {
        auto library = std::make_unique<ResourceLibrary>(stem, extension);
        browser_->clear();
        library_ = std::move(library);
    } catch (const IException& error) {
        IInvalidRequest request("The help library " + fileName + " cannot be opened.", error.errorId());
        request.addLocation({__FILE__, "HelpWindow::addLibraries()", static_cast<unsigned long>(__LINE__)});
        throw request;
    }
}

void HelpWindow::setTitle(const std::string& title)
{
    setWindowTitle(QString::fromStdString(title));
}

void HelpWindow::showPage(const std::string& page, QWidget* over)
{
    currentPage_ = page;
    if (library_ && library_->hasResource(page)) {
        browser_->setSource(QUrl(QStringLiteral("qrc") + QString::fromStdString(library_->resourcePath(page))));
    } else {
        browser_->setHtml(tr("<p>The help page %1 is not available.</p>").arg(QString::fromStdString(page).toHtmlEscaped()));
    }
    present(over);
}

// While an application-modal dialog is open, every window that is not its own
// is blocked: help asked for in the dialog would come up behind it and stay
// unusable until the dialog closes. The help window becomes a transient of
// the modal dialog instead (a window it owns, not a child that dies with it),
// so it stands above the dialog and takes input beside it. A window that
// asks for help over itself is treated the same, modal or not.
void HelpWindow::present(QWidget* over)
{
    QWidget* modal = over ? over->window() : QApplication::activeModalWidget();
    if (modal == this)
        modal = nullptr;
    QWidget* owner = over ? over->window() : QApplication::activeWindow();
    if (owner == this)
        owner = nullptr;
    if (!isVisible())
        placeBeside(owner ? owner : modal);
    winId();
    if (QWindow* handle = windowHandle())
        handle->setTransientParent(modal ? modal->window()->windowHandle() : nullptr);
    show();
    raise();
    activateWindow();
}

void HelpWindow::placeBeside(const QWidget* owner)
{
    const QScreen* where = owner ? owner->screen() : screen();
    if (where == nullptr)
        return;
    // The frame the window manager adds is known once a window has been
    // shown; until then the owner's is the best guess.
    const QWidget* framed = isWindow() && windowHandle() && frameGeometry() != geometry() ? this : owner;
    QMargins frame;
    if (framed != nullptr) {
        const QRect outer = framed->frameGeometry();
        const QRect inner = framed->geometry();
        frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    }
    const QRect room = where->availableGeometry();
    const QRect ownerFrame = owner ? owner->frameGeometry() : QRect(room.center(), QSize(0, 0));
    const QRect placed = placement(ownerFrame, size().grownBy(frame), room);
    resize(placed.size().shrunkBy(frame));
    move(placed.topLeft());
}

QRect HelpWindow::placement(const QRect& ownerFrame, const QSize& frameSize, const QRect& room)
{
    QSize size = frameSize.boundedTo(room.size());
    const int rightRoom = room.left() + room.width() - (ownerFrame.left() + ownerFrame.width());
    const int leftRoom = ownerFrame.left() - room.left();
    int x = ownerFrame.left() + ownerFrame.width();
    if (size.width() > rightRoom) {
        x = ownerFrame.left() - size.width();
        if (size.width() > leftRoom) {
            // Narrowed to the wider side rather than hiding the window it
            // serves, as long as half its width is left; else over it.
            const int wider = std::max(rightRoom, leftRoom);
            if (frameSize.width() <= room.width() && wider >= size.width() / 2) {
                size.setWidth(wider);
                x = rightRoom >= leftRoom ? ownerFrame.left() + ownerFrame.width() : room.left();
            } else {
                x = ownerFrame.left() + (ownerFrame.width() - size.width()) / 2;
            }
        }
    }
    x = std::clamp(x, room.left(), room.left() + room.width() - size.width());
    const int y = std::clamp(ownerFrame.top(), room.top(), room.top() + room.height() - size.height());
    return {QPoint(x, y), size};
}

void HelpWindow::showPanel(unsigned long panelId)
{
    showPage(std::to_string(panelId) + ".html");
}

void HelpWindow::showPanel(unsigned long panelId, QWidget* window)
{
    showPage(std::to_string(panelId) + ".html", window);
}

void HelpWindow::showContents()
{
    showPage("contents.html");
}

void HelpWindow::showUsingHelp()
{
    currentPage_ = "using help";
    browser_->setHtml(QString::fromUtf8(usingHelpPage));
    present(nullptr);
}

void HelpWindow::showHelpFor(const QWidget* window)
{
    const unsigned long panel = panelForWindow(windowId(window));
    if (panel != 0)
        showPanel(panel);
    else
        showContents();
}

void HelpWindow::setActiveWindow(QWidget* window)
{
    activeWindow_ = window;
}

void HelpWindow::associateWith(QWidget* window)
{
    if (window == nullptr)
        return;
    // HelpLink has no meta-object of its own, so findChildren<HelpLink*>
    // would match every child; dynamic_cast tells them apart.
    for (QObject* child : window->children()) {
        if (auto* old = dynamic_cast<HelpLink*>(child))
            delete old;
    }
    auto* link = new HelpLink(window, this);
    auto* key = new QShortcut(QKeySequence::HelpContents, window);
    key->setContext(Qt::WindowShortcut);
    link->key = key;
    QPointer<QWidget> pressedIn = window;
    connect(key, &QShortcut::activated, this, [this, pressedIn] {
        showHelpFor(activeWindow_ ? activeWindow_.data() : pressedIn.data());
    });
}

HelpWindow* HelpWindow::forWindow(const QWidget* window)
{
    for (const QWidget* w = window; w != nullptr; w = w->parentWidget()) {
        for (QObject* child : w->children()) {
            auto* link = dynamic_cast<HelpLink*>(child);
            if (link && link->help)
                return link->help.data();
        }
    }
    return nullptr;
}

unsigned long HelpWindow::panelForWindow(unsigned long windowId) const
{
    const auto it = table_.find(windowId);
    return it == table_.end() ? 0 : it->second;
}

unsigned long HelpWindow::windowId(const QWidget* window)
{
    if (window == nullptr)
        return 0;
    bool ok = false;
    const unsigned long id = window->objectName().toULong(&ok);
    return ok ? id : 0;
}

std::map<unsigned long, unsigned long> HelpWindow::parseHelpTable(const std::string& content)
{
    std::map<unsigned long, unsigned long> table;
    for (const ResourceLine& entry : resourceLines(content)) {
        const std::string& line = entry.text;
        char* rest = nullptr;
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
