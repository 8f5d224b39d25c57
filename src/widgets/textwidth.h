#pragma once

#include <QFont>

#include <string>

// FitPathToWidth measured in a real font: each character's width is its
// advance in `font`, the bytes of the path read as the local 8-bit encoding.
void FitPathToWidth(unsigned width, const QFont& font, std::string& path, char fill);
