#include "dialogs/jobdialogs.h"

#include "dialogs/outfilename.h"
#include "dialogs/overwrite.h"
#include "platform/uibridge.h"
#include "widgets/messagebox_qt.h"

#include <QCoreApplication>
#include <QThread>

#include <memory>

namespace {

// What the dialog hands back, shared with the question so that nothing it
// writes outlives a worker that stopped waiting. The owner is the main
// window, which outlives every job.
struct Answer {
    std::string name;
    bool numbering = false;
};

// Shows a dialog made for one question and answers with its result once it
// ends; `read` takes what the dialog holds beyond its result. The batch's
// question (user-interface thread) is application-modal. A worker's runs no
// event loop of its own and blocks no window, so the window can be closed
// while workers wait (see UiBridge); refused at exit, it goes away unanswered.
template <class Dialog, class Read>
std::function<void()> open(Dialog* dialog, Qt::WindowModality modality, const platform::UiBridge::Reply& reply,
                           Read read)
{
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, reply, read](int result) {
        read(*dialog);
        reply(result);
        dialog->deleteLater();
    });
    return platform::showQuestion(dialog, modality);
}

// Called on the asking thread.
Qt::WindowModality modalityForAsker()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() != app->thread() ? Qt::NonModal : Qt::ApplicationModal;
}

} // namespace

int askOverwriteDialog(platform::UiBridge& bridge, QWidget* owner, const std::string& existingPath,
                       const std::string& sourcePath, std::string& newFileName)
{
    auto answer = std::make_shared<Answer>();
    const int result = bridge.ask(
        [answer, owner, existingPath, sourcePath, modality = modalityForAsker()](const platform::UiBridge::Reply& reply) {
            return open(new OverwriteDialog(owner, existingPath, sourcePath), modality, reply,
                        [answer](const OverwriteDialog& dialog) { answer->name = dialog.newFileName(); });
        },
        OverwriteDialog::cancel);
    newFileName = answer->name;
    return result;
}

int askOutputFileNameDialog(platform::UiBridge& bridge, QWidget* owner, const std::string& defaultDirectory,
                            const std::string& sourcePath, std::string& fileName, bool& autoNumbering)
{
    auto answer = std::make_shared<Answer>();
    const int result = bridge.ask(
        [answer, owner, defaultDirectory, sourcePath, modality = modalityForAsker()](const platform::UiBridge::Reply& reply) {
            return open(new OutputFileNameDialog(owner, defaultDirectory, sourcePath), modality, reply,
                        [answer](const OutputFileNameDialog& dialog) {
                            answer->name = dialog.fileName();
                            answer->numbering = dialog.autoNumbering();
                        });
        },
        OutputFileNameDialog::cancel);
    fileName = answer->name;
    autoNumbering = answer->numbering;
    return result;
}
