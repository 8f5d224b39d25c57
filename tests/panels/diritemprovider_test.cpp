#include "panelfixture.h"

#include "panels/diritemprovider.h"
#include "panels/filedragitem.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <chrono>

#include <unistd.h>

namespace {

using namespace panel_testing;

// Two panels side by side: files are dragged from the left one (the
// fixture's panel) onto the right one.
class DragDropTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        leftDir = populate(temp);
        rightDir = populate(otherTemp);
        right = std::make_unique<DirectoryContainer>(1006, nullptr, &host, &box, "Right panel");
        right->resize(300, 400);
        panel->ChangeDirectory(leftDir);
        right->ChangeDirectory(rightDir);
        panel->show(true);
        right->show(true);
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        right.reset();
        PanelTest::TearDown();
    }

    std::vector<std::string> dragged(const char* underPointer)
    {
        std::vector<std::string> paths;
        for (const FileDragItem& item : panel->provider().provideSourceItems(rowOf(underPointer)))
            paths.push_back(item.fullPath());
        return paths;
    }
    // What a drag from the left panel carries when it starts on `underPointer`.
    std::unique_ptr<QMimeData> dragFromLeft(const char* underPointer)
    {
        DirectoryItemProvider& provider = panel->provider();
        return std::unique_ptr<QMimeData>(provider.mimeData(provider.provideSourceItems(rowOf(underPointer))));
    }
    QPoint centreOf(const DirectoryContainer& target, const std::string& name) const
    {
        for (int row = 0; row < target.objects()->count(); ++row) {
            if (target.objects()->object(row).name == name)
                return target.visualRect(target.objects()->index(row, 1)).center();
        }
        ADD_FAILURE() << "no object " << name;
        return {};
    }
    static constexpr QPoint emptySpace{100, 390};

    // A drag entering `target` at `where`: whether it was accepted, and as what.
    std::pair<bool, Qt::DropAction> enter(DirectoryContainer& target, const QMimeData& data,
                                          QPoint where = emptySpace)
    {
        QDragEnterEvent event(where, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target.viewport(), &event);
        return {event.isAccepted(), event.dropAction()};
    }
    // A drop reaches only a panel that accepted the drag's entering.
    bool dropOn(DirectoryContainer& target, const QMimeData& data, QPoint where = emptySpace)
    {
        if (!enter(target, data, where).first)
            return false;
        QDropEvent event(where, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target.viewport(), &event);
        deliver();
        return event.isAccepted();
    }
    // The panel's drop handling on its own, as if the drop got through.
    static bool dropHandledBy(DirectoryContainer& target, const QMimeData& data)
    {
        QDropEvent event(emptySpace, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        target.provider().drop(&event);
        deliver();
        return event.isAccepted();
    }

    TempDir otherTemp;
    std::string leftDir;
    std::string rightDir;
    std::unique_ptr<DirectoryContainer> right;
};

TEST_F(DragDropTest, DraggedObjectsAreTheOneUnderThePointerThenTheRestOfTheSelection)
{
    const struct {
        std::initializer_list<const char*> selection;
        const char* underPointer;
        std::vector<std::string> expected;
    } cases[] = {
        // Not selected: that file alone.
        {{"A.txt", "b.txt"}, "c\xff.bin", {"c\xff.bin"}},
        // Selected: it first, then the others in the panel's order, no directory.
        {{"A.txt", "sub", "c\xff.bin", "b.txt"}, "b.txt", {"b.txt", "A.txt", "c\xff.bin"}},
        // A selected directory under the pointer carries the selected files.
        {{"sub", "c\xff.bin", "A.txt"}, "sub", {"A.txt", "c\xff.bin"}},
        // Only directories: nothing, so no drag.
        {{"sub", "Beta dir", ".."}, "..", {}},
        {{}, "sub", {}},
    };
    for (const auto& c : cases) {
        select(c.selection);
        std::vector<std::string> expected;
        for (const std::string& name : c.expected)
            expected.push_back(leftDir + name);
        EXPECT_EQ(dragged(c.underPointer), expected) << c.underPointer;
    }
    // Over empty space there is no object to drag.
    EXPECT_TRUE(panel->provider().provideSourceItems(-1).empty());
    EXPECT_TRUE(panel->provider().provideSourceItems(panel->objects()->count()).empty());
}

TEST_F(DragDropTest, WhatADragCarries)
{
    temp.write("x\x01y", "name with the separator in it");
    panel->ChangeDirectory(leftDir);
    select({"x\x01y", "c\xff.bin", "A.txt"});
    const auto data = dragFromLeft("x\x01y");

    // Our own type names this process.
    EXPECT_EQ(DirectoryItemProvider::mimeType(),
              QStringLiteral("application/x-kestal-panel-objects-%1").arg(getpid()));
    const auto carried = DirectoryItemProvider::provideTargetItems(data.get());
    ASSERT_TRUE(carried.has_value());
    std::vector<std::string> contents;
    for (const FileDragItem& item : carried->items)
        contents.push_back(item.contents());
    EXPECT_EQ(contents, (std::vector<std::string>{leftDir + "x\x01y\x01" "0", leftDir + "A.txt\x01" "0",
                                                  leftDir + "c\xff.bin\x01" "0"}));

    // Other applications get the files as URLs of their exact bytes.
    const QByteArray dir = QByteArray::fromStdString(leftDir).toPercentEncoding("/");
    EXPECT_EQ(data->data("text/uri-list"),
              "file://" + dir + "x%01y\r\nfile://" + dir + "A.txt\r\nfile://" + dir + "c%FF.bin\r\n");
    EXPECT_EQ(data->formats(), (QStringList{DirectoryItemProvider::mimeType(), "text/uri-list"}));

    // What is not a drag of this process's panels carries nothing for us.
    const QString otherProcess = QStringLiteral("application/x-kestal-panel-objects-%1").arg(getpid() + 1);
    const std::pair<QString, QByteArray> foreign[] = {
        {otherProcess, data->data(DirectoryItemProvider::mimeType())},
        {DirectoryItemProvider::mimeType(), QByteArray("1\n/tmp/a.txt\x01" "0")},   // item not ended
        {DirectoryItemProvider::mimeType(), QByteArray("1\n/tmp/a.txt", 13)},       // no flag
        {DirectoryItemProvider::mimeType(), QByteArray("x\n/tmp/a\x01" "0", 11)},  // no panel
        {"text/uri-list", QByteArray("file:///tmp/a.txt\r\n")},
    };
    for (const auto& [type, bytes] : foreign) {
        QMimeData other;
        other.setData(type, bytes);
        EXPECT_FALSE(DirectoryItemProvider::provideTargetItems(&other).has_value()) << bytes.toStdString();
    }
}

TEST_F(DragDropTest, ADropPostsItsFilesInReverseThenTheDirectoryThenTheEnd)
{
    select({"A.txt", "sub", "c\xff.bin"});
    const auto data = dragFromLeft("c\xff.bin");
    const auto leftBefore = names();

    EXPECT_EQ(enter(*right, *data), std::make_pair(true, Qt::MoveAction));
    EXPECT_TRUE(dropOn(*right, *data));
    EXPECT_EQ(host.received, (std::vector<Posted>{{Command::FileDropped, leftDir + "A.txt"},
                                                   {Command::FileDropped, leftDir + "c\xff.bin"},
                                                   {Command::DropDirectorySet, rightDir},
                                                   {Command::DropComplete, ""}}));
    EXPECT_EQ(host.dropDirectories, std::vector<std::string>{rightDir});
    // Nothing moved: both panels and the files stay as they were.
    EXPECT_EQ(names(), leftBefore);
    EXPECT_TRUE(fs::exists(leftDir + "A.txt"));
    EXPECT_FALSE(fs::exists(rightDir + "A.txt.uue"));
}

TEST_F(DragDropTest, TheObjectDroppedOnChoosesTheDirectory)
{
    select({});
    const auto data = dragFromLeft("b.txt");
    const std::pair<QPoint, std::string> cases[] = {
        {centreOf(*right, "sub"), rightDir + "sub/"},
        {centreOf(*right, "Beta dir"), rightDir + "Beta dir/"},
        {centreOf(*right, ".."), rightDir + "../"},
        {centreOf(*right, "A.txt"), rightDir},
        {emptySpace, rightDir},
    };
    for (const auto& [where, directory] : cases) {
        host.received.clear();
        EXPECT_TRUE(dropOn(*right, *data, where));
        EXPECT_EQ(host.received, (std::vector<Posted>{{Command::FileDropped, leftDir + "b.txt"},
                                                       {Command::DropDirectorySet, directory},
                                                       {Command::DropComplete, ""}}));
    }
}

TEST_F(DragDropTest, DropsThatAreRefused)
{
    select({"A.txt"});
    const auto data = dragFromLeft("A.txt");
    // Over its own panel: the no-drop pointer, and a drop does nothing.
    EXPECT_FALSE(enter(*panel, *data, centreOf(*panel, "sub")).first);
    EXPECT_FALSE(dropHandledBy(*panel, *data));

    // From other applications, and from another Kestal.
    QMimeData files;
    files.setData("text/uri-list", "file://" + QByteArray::fromStdString(leftDir) + "A.txt\r\n");
    files.setText(QString::fromStdString(leftDir + "A.txt"));
    QMimeData otherKestal;
    otherKestal.setData(QStringLiteral("application/x-kestal-panel-objects-%1").arg(getpid() + 1),
                        data->data(DirectoryItemProvider::mimeType()));
    for (const QMimeData* foreign : {&files, &otherKestal}) {
        EXPECT_FALSE(enter(*right, *foreign).first);
        EXPECT_FALSE(dropHandledBy(*right, *foreign));
    }

    // A panel without a directory has nowhere to put the outputs.
    DirectoryContainer empty(1006, nullptr, &host, &box, "Right panel");
    EXPECT_FALSE(enter(empty, *data).first);
    EXPECT_FALSE(dropHandledBy(empty, *data));

    EXPECT_TRUE(host.received.empty());
    EXPECT_TRUE(host.dropDirectories.empty());
}

TEST_F(DragDropTest, OnlyAMoveToAnotherApplicationTakesTheObjectsAway)
{
    select({"A.txt", "sub", "b.txt"});
    const auto items = panel->provider().provideSourceItems(rowOf("A.txt"));
    const auto before = names();
    const struct {
        Qt::DropAction action;
        const QObject* target;
    } kept[] = {
        {Qt::MoveAction, right->viewport()},  // our own drop moves nothing
        {Qt::CopyAction, nullptr},
        {Qt::IgnoreAction, nullptr},
    };
    for (const auto& c : kept) {
        panel->provider().dragEnded(items, c.action, c.target);
        EXPECT_EQ(names(), before);
    }
    panel->provider().dragEnded(items, Qt::MoveAction, nullptr);
    EXPECT_EQ(names(), (std::vector<std::string>{"..", "Beta dir", "sub", "c\xff.bin"}));
    // Kestal itself deletes nothing: the application that took the move has
    // the files.
    EXPECT_TRUE(fs::exists(leftDir + "A.txt"));
    EXPECT_TRUE(fs::exists(leftDir + "b.txt"));
}

// A move of the mouse with the left button held, as the window system
// delivers it to the panel's viewport.
void moveHeld(QWidget* viewport, QPoint to)
{
    QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
}

TEST_F(DragDropTest, PressingADirectoryAndMovingSelectsNothingMore)
{
    select({});
    QWidget* viewport = panel->viewport();
    for (const char* directory : {"sub", "..", "Beta dir"}) {
        const QPoint start = centreOf(*panel, directory);
        QTest::mousePress(viewport, Qt::LeftButton, {}, start);
        // Down across every file of the panel and past its last row.
        for (int y = start.y(); y < viewport->height(); y += 5)
            moveHeld(viewport, {start.x(), y});
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, {start.x(), viewport->height() - 2});
        const std::vector<int> selected = panel->selectedRows();
        EXPECT_EQ(selected, std::vector<int>{rowOf(directory)}) << directory;
    }
    // A press on empty space still sweeps a selection.
    QTest::mousePress(viewport, Qt::LeftButton, {}, emptySpace);
    for (int y = emptySpace.y(); y > 0; y -= 5)
        moveHeld(viewport, {emptySpace.x(), y});
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, {emptySpace.x(), 2});
    EXPECT_GT(panel->selectedRows().size(), 1u);
}

TEST_F(DragDropTest, TheDirectoryThatWouldReceiveTheDropIsHighlighted)
{
    const auto data = dragFromLeft("b.txt");
    const struct {
        QPoint where;
        const char* target;  // the highlighted object, or null
    } cases[] = {
        {centreOf(*right, "sub"), "sub"},
        {centreOf(*right, ".."), ".."},
        {centreOf(*right, "A.txt"), nullptr},
        {emptySpace, nullptr},
        {centreOf(*right, "Beta dir"), "Beta dir"},
    };
    const auto highlighted = [this]() -> std::string {
        const QModelIndex target = right->dropTarget();
        return target.isValid() ? right->objects()->object(target.row()).name : std::string("(none)");
    };
    EXPECT_TRUE(enter(*right, *data, cases[0].where).first);
    for (const auto& c : cases) {
        QDragMoveEvent move(c.where, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(right->viewport(), &move);
        EXPECT_TRUE(move.isAccepted());
        EXPECT_EQ(highlighted(), c.target ? c.target : "(none)");
    }
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(right->viewport(), &leave);
    EXPECT_EQ(highlighted(), "(none)");

    // A drop ends the highlight; a refused drag never gets one.
    EXPECT_TRUE(dropOn(*right, *data, centreOf(*right, "sub")));
    EXPECT_EQ(highlighted(), "(none)");
    enter(*panel, *data, centreOf(*panel, "sub"));
    EXPECT_FALSE(panel->dropTarget().isValid());
}

// Runs the event loop until a timer of `interval` started now has fired. Qt
// fires expired timers in the order of their timeouts, so every timer due
// before it (a step of a scroll that should have stopped included) has fired
// first, however late the loop gets to run on a busy machine.
void runTimersDueBefore(std::chrono::milliseconds interval)
{
    QEventLoop loop;
    QTimer::singleShot(interval, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// The panel scrolls one row per this while a drag rests at an edge.
constexpr std::chrono::milliseconds scrollInterval{100};

TEST_F(DragDropTest, ADragRestingAtAnEdgeScrollsThePanel)
{
    for (int i = 0; i < 200; ++i)
        otherTemp.write("file" + std::to_string(1000 + i), "x");
    right->ChangeDirectory(rightDir);
    right->resize(300, 200);
    QCoreApplication::processEvents();
    QScrollBar* bar = right->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const auto data = dragFromLeft("b.txt");
    QWidget* viewport = right->viewport();
    const int middle = viewport->height() / 2;
    const auto moveTo = [&](int y) {
        QDragMoveEvent move(QPoint(50, y), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
    };

    // At the bottom edge it scrolls down to the end, one row at a time.
    EXPECT_TRUE(enter(*right, *data, QPoint(50, middle)).first);
    moveTo(viewport->height() - 3);
    EXPECT_TRUE(QTest::qWaitFor([bar] { return bar->value() >= 3; }, 3000));
    // Away from the edge it stops.
    moveTo(middle);
    const int stopped = bar->value();
    runTimersDueBefore(3 * scrollInterval);
    EXPECT_EQ(bar->value(), stopped);
    // At the top edge it scrolls back up, and the directory reached at the
    // top is highlighted as the rows pass under the pointer.
    moveTo(2);
    EXPECT_TRUE(QTest::qWaitFor([bar] { return bar->value() == 0; }, 10000));
    runTimersDueBefore(scrollInterval + scrollInterval / 2);
    ASSERT_TRUE(right->dropTarget().isValid());
    EXPECT_EQ(right->objects()->object(right->dropTarget().row()).name, "..");
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(viewport, &leave);
    const int left = bar->value();
    runTimersDueBefore(3 * scrollInterval);
    EXPECT_EQ(bar->value(), left);
}

TEST(DragImageTest, ThreeImagesStackedAndOneMoreEachAQuarterOffset)
{
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::black};
    std::vector<QPixmap> images;
    for (const QColor& colour : colours) {
        QPixmap image(32, 32);
        image.fill(colour);
        images.push_back(image);
    }
    const std::pair<std::size_t, int> sizes[] = {{0, 0}, {1, 32}, {2, 40}, {3, 48}, {4, 56}, {5, 56}};
    for (const auto& [count, size] : sizes) {
        const QPixmap stack = DirectoryItemProvider::dragImage({images.begin(), images.begin() + count});
        EXPECT_EQ(stack.isNull(), count == 0);
        EXPECT_EQ(stack.width(), size) << count;
        EXPECT_EQ(stack.height(), size) << count;
    }
    const QImage stack = DirectoryItemProvider::dragImage(images).toImage();
    EXPECT_EQ(stack.pixelColor(0, 0), QColor(Qt::red));      // the first lies on top
    EXPECT_EQ(stack.pixelColor(31, 31), QColor(Qt::red));
    EXPECT_EQ(stack.pixelColor(35, 35), QColor(Qt::green));  // 8 pixels on
    EXPECT_EQ(stack.pixelColor(43, 43), QColor(Qt::blue));
    EXPECT_EQ(stack.pixelColor(55, 55), QColor(Qt::yellow)); // the one more
    EXPECT_EQ(stack.pixelColor(55, 0).alpha(), 0);
}

} // namespace
