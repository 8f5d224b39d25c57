/*
 * Loads texts by number from the current language library, and tests a module name by loading it
 * and probing for its menu resource and string 3000.
 */
#include "core/language.h"

#include "platform/iexception.h"

platform::ResourceLibrary* languageLibrary = nullptr;

std::string loadText(unsigned long id)
{
    if (languageLibrary == nullptr)
        throw IInvalidRequest("No language library is loaded.");
    return languageLibrary->loadString(id);
}

bool isLanguageModule(const std::string& name)
{
    try {
        const platform::ResourceLibrary module(name);
        return module.hasResource("menus/1013.txt") && module.hasString(3000);
    } catch (const IException&) {
        // A module that cannot be found or loaded is simply not a language.
        return false;
    }
}
