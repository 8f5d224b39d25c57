#include "dialogs/jobdialogs.h"

#include "dialogs/outfilename.h"
#include "dialogs/overwrite.h"
#include "platform/widgets/messagebox_qt.h"

#include <memory>

namespace {

// What the dialog hands back, shared with the request so that nothing it
// writes outlives a worker that stopped waiting. The owner is the main
// window, which outlives every job.
struct Answer {
    std::string name;
    bool numbering = false;
};

} // namespace

int AskOverwriteDialog(QWidget* owner, const std::string& existingPath, const std::string& sourcePath,
                       std::string& newFileName)
{
    auto answer = std::make_shared<Answer>();
    const int result = platform::RunOnUiThread(
        [answer, owner, existingPath, sourcePath] {
            OverwriteDialog dialog(owner, existingPath, sourcePath);
            const int r = dialog.exec();
            answer->name = dialog.newFileName();
            return r;
        },
        OverwriteDialog::cancel);
    newFileName = answer->name;
    return result;
}

int AskOutputFileNameDialog(QWidget* owner, const std::string& defaultDirectory, const std::string& sourcePath,
                            std::string& fileName, bool& autoNumbering)
{
    auto answer = std::make_shared<Answer>();
    const int result = platform::RunOnUiThread(
        [answer, owner, defaultDirectory, sourcePath] {
            OutputFileNameDialog dialog(owner, defaultDirectory, sourcePath);
            const int r = dialog.exec();
            answer->name = dialog.fileName();
            answer->numbering = dialog.autoNumbering();
            return r;
        },
        OutputFileNameDialog::cancel);
    fileName = answer->name;
    autoNumbering = answer->numbering;
    return result;
}
