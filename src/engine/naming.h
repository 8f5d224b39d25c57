#pragma once

#include <cstdint>
#include <string>

// The rules by which an encode job names its output parts. The members of
// UUEncode that apply them (NextOutputFileName, AskOverwrite) live in
// naming.cpp too.

// The part number as text: at least three digits, zeros in front
// ("000", "001", ..., "999", "1000").
std::string PartNumberText(std::uint32_t partNumber);

// Automatic names: when the first dot of the file name is followed by one
// to three characters, they are replaced by the part number; otherwise the
// part number is appended to the whole name.
std::string ApplyExtensionRule(const std::string& fileName, std::uint32_t partNumber);
// What ApplyExtensionRule puts before the part number.
std::string PartStem(const std::string& fileName);

// Numbering from a name the user chose: when the first dot of the previous
// part's file name is followed by one to three characters, the number they
// begin with (0 when none) plus one is written so that it ends at the end
// of the name; otherwise the part number is appended. Directories are never
// changed.
std::string ApplyNumberingRule(const std::string& previousPath, std::uint32_t partNumber);
