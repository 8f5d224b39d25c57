#include "core/language.h"

#include "platform/iexception.h"

platform::ResourceLibrary* languageLibrary = nullptr;

std::string loadText(unsigned long id)
{
    if (languageLibrary == nullptr)
        throw IInvalidRequest("No language library is loaded.");
    return languageLibrary->loadString(id);
}
