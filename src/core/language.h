#pragma once

#include "platform/resourcelibrary.h"

#include <string>

// The language resource library named by the "language" setting. Every
// user-visible text but the start-up messages is loaded from it by number.
extern platform::ResourceLibrary* languageLibrary;

// languageLibrary->loadString(id); throws IAccessError for a missing number
// and IInvalidRequest when no language library is loaded.
std::string loadText(unsigned long id);

// Whether the program could start with `name` as its "language" setting: a
// module of that name is found along the module path, loads, and holds the
// main window's menu and texts (kestalrc is a module but no language).
bool isLanguageModule(const std::string& name);
