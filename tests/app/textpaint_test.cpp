/*
 * Checks what TextPaintHandler paints when it is installed as an event filter on a QLabel, by
 * rendering the label into an image and reading single pixels. The first test expects a one-pixel
 * white frame, a pale gray fill, and dark text whose left edge and lowest row fall within set
 * limits. The second expects an empty label to show only the fill inside the frame. The third
 * expects paintWindow with no window to report the event as handled.
 */
#include "app/textpaint.h"

#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

namespace {

QImage render(QWidget& widget)
{
    // Filling with red first means any pixel the widget leaves unpainted stays red, so it fails
    // every white, gray or dark check.
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(Qt::red);
    widget.render(&image);
    return image;
}

// qGray folds red, green and blue into one 0 to 255 value, and below 100 counts as text ink, so
// only pixels close to black are counted.
bool isDark(QRgb pixel) { return qGray(pixel) < 100; }

} // namespace

TEST(TextPaintHandler, PaleGrayFieldWithWhiteEdgeAndBlackText)
{
    QLabel area(QStringLiteral("Drag files"));
    area.resize(300, 22);
    TextPaintHandler painter(&area);
    area.installEventFilter(&painter);

    const QImage image = render(area);
    const QRgb white = qRgb(255, 255, 255);
    for (int x = 0; x < 300; ++x) {
        ASSERT_EQ(image.pixel(x, 0), white) << x;
        ASSERT_EQ(image.pixel(x, 21), white) << x;
    }
    for (int y = 0; y < 22; ++y) {
        ASSERT_EQ(image.pixel(0, y), white) << y;
        ASSERT_EQ(image.pixel(299, y), white) << y;
    }
    EXPECT_EQ(image.pixel(290, 10), TextPaintHandler::paleGray().rgb());

    // Black text starting at x = 3, standing on a baseline 5 pixels above
    // the bottom row: nothing dark left of it or in the rows below the
    // descenders' reach of "Drag files" (only "g" descends).
    int darkPixels = 0;
    int leftmost = 300;
    // Rows 1 to 20 and columns 1 to 298 skip the white frame, so only the field and the text are
    // scanned.
    for (int y = 1; y < 21; ++y) {
        for (int x = 1; x < 299; ++x) {
            if (isDark(image.pixel(x, y))) {
                ++darkPixels;
                leftmost = std::min(leftmost, x);
            }
        }
    }
    EXPECT_GT(darkPixels, 20);
    EXPECT_GE(leftmost, 3);
    EXPECT_LE(leftmost, 5);
    for (int x = 1; x < 299; ++x)
        EXPECT_FALSE(isDark(image.pixel(x, 20))) << x;
}

TEST(TextPaintHandler, EmptyTextPaintsOnlyTheField)
{
    QLabel area;
    area.resize(120, 18);
    TextPaintHandler painter(&area);
    area.installEventFilter(&painter);
    const QImage image = render(area);
    for (int y = 1; y < 17; ++y)
        for (int x = 1; x < 119; ++x)
            ASSERT_EQ(image.pixel(x, y), TextPaintHandler::paleGray().rgb()) << x << "," << y;
}

TEST(TextPaintHandler, WithoutAWindowDrawsNothingAndAnswersHandled)
{
    TextPaintHandler painter(nullptr);
    EXPECT_TRUE(painter.paintWindow(nullptr));
}
