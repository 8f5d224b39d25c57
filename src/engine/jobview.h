#pragma once

#include <memory>
#include <string>

class QObject;
class DirectoryContainer;
class UUDecode;
class UUEncode;

// How a path is put into a progress-row text: fitted to its column (with
// FitPathToWidth), or in full (the names of an encoder's later parts).
enum class PathFit { fitted, full };

// One job's progress row, as the job's worker sees it. Every call may come
// from the worker thread; the widget implementation carries them to the
// user-interface thread in the order made. The engine applies the percent
// rule itself and calls showPercent only when the shown value changes.
class ProgressRowView {
public:
    virtual ~ProgressRowView() = default;
    virtual void showProgressSetCanvas() = 0;  // shows the progress area when hidden
    virtual void moveArmTo(unsigned tick) = 0;
    virtual void showPercent(unsigned percent) = 0;  // "N%" and the arm to tick N
    virtual void setSourceText(const std::string& path, PathFit fit) = 0;
    virtual void setOutputText(const std::string& path, PathFit fit) = 0;
    virtual bool sourceTextVisible() const = 0;
    // Shows sourceText, progressIndicator, percentText and outputText, in order.
    virtual void showTextsAndIndicator() = 0;
    // ProgressSetCanvas, as an opaque handle: the owner of the job's message
    // boxes.
    virtual QObject* messageOwner() const = 0;
    virtual unsigned heightOfRow() const { return 24; }
};

// The main window as the batch and the jobs see it. The widgets implement it
// with the real window; tests and kestal-bench with scripted answers.
class JobHost {
public:
    virtual ~JobHost() = default;

    virtual std::string dropDirectory() const = 0;
    // Any thread.
    virtual void growProgressArea(unsigned rowHeight) = 0;
    virtual void shrinkProgressArea(unsigned rowHeight) = 0;

    // Owner of the batch's questions and the jobs' dialogs, as an opaque
    // handle, and its title.
    virtual QObject* ownerWindow() const = 0;
    virtual std::string ownerTitle() const = 0;

    // User-interface thread: a new progress row in ProgressSetCanvas.
    virtual std::unique_ptr<ProgressRowView> createProgressRow() = 0;

    // Posted (never sent) to the output panel and to the main window.
    virtual void postFileCreated(DirectoryContainer* container, const std::string& path) = 0;
    virtual void postDecodeFinished(UUDecode* job) = 0;
    virtual void postEncodeFinished(UUEncode* job) = 0;

    // The overwrite and output-file-name dialogs, modal, owned by the main
    // window; callable from a worker, which waits for the answer.
    // Results: 1 OK, 2 Cancel, 3 skip.
    virtual int AskOverwrite(const std::string& existingPath, const std::string& sourcePath,
                             std::string& newFileName) = 0;
    virtual int askOutputFileName(const std::string& defaultDirectory, const std::string& sourcePath,
                                  std::string& fileName, bool& autoNumbering) = 0;
};
