/*
 * Fits a path to a pixel width in a given font, handing the generic fitter a measure built from
 * QFontMetrics.
 */
#include "widgets/textwidth.h"

#include "core/directory.h"

#include <QFile>
#include <QFontMetrics>

void FitPathToWidth(unsigned width, const QFont& font, std::string& path, char fill)
{
    const QFontMetrics metrics(font);
    FitPathToWidth(width, [&metrics](const std::string& character) {
        // Bytes are decoded as a local file name before measuring.
        return metrics.horizontalAdvance(QFile::decodeName(QByteArray::fromStdString(character)));
    }, path, fill);
}
