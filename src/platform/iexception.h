#pragma once

#include <exception>
#include <string>
#include <vector>

// The exception family the rest of Kestal throws and catches by name. An
// exception carries a stack of texts (the newest is the one shown), an error
// id, whether a retry may help, and the places it passed through.
class IException : public std::exception {
public:
    enum class Severity { unrecoverable, recoverable };

    struct Location {
        std::string fileName;
        std::string functionName;
        unsigned long lineNumber = 0;
    };

    explicit IException(std::string text, unsigned long errorId = 0,
                        Severity severity = Severity::unrecoverable);

    // Texts, newest first: text(0) is what a message box shows.
    void addText(std::string text);
    const std::string& text(std::size_t index = 0) const;

    unsigned long errorId() const { return errorId_; }
    bool isRecoverable() const { return severity_ == Severity::recoverable; }

    void addLocation(Location location);
    const std::vector<Location>& locations() const { return locations_; }

    virtual const char* name() const { return "IException"; }
    const char* what() const noexcept override;

private:
    std::vector<std::string> texts_;  // oldest first; the newest is at the back
    unsigned long errorId_;
    Severity severity_;
    std::vector<Location> locations_;
};

class IAccessError : public IException {
public:
    using IException::IException;
    const char* name() const override { return "IAccessError"; }
};

class IInvalidRequest : public IException {
public:
    using IException::IException;
    const char* name() const override { return "IInvalidRequest"; }
};

class IInvalidParameter : public IException {
public:
    using IException::IException;
    const char* name() const override { return "IInvalidParameter"; }
};
