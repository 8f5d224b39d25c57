#include "widgets/altkeyfilter.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace platform {

namespace {

// The widgets that take a key's text as input: text fields, spin boxes and
// combination boxes (an editable one types, a list one searches its entries).
bool takesText(const QObject* object)
{
    return qobject_cast<const QLineEdit*>(object) != nullptr || qobject_cast<const QAbstractSpinBox*>(object) != nullptr
        || qobject_cast<const QComboBox*>(object) != nullptr || qobject_cast<const QTextEdit*>(object) != nullptr
        || qobject_cast<const QPlainTextEdit*>(object) != nullptr;
}

} // namespace

void AltKeyFilter::install()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || application->findChild<AltKeyFilter*>({}, Qt::FindDirectChildrenOnly) != nullptr)
        return;
    application->installEventFilter(new AltKeyFilter(application));
}

bool AltKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    // Only widgets take keys. Asking a non-widget first leaves alone the
    // events workers post to the bridge's queue, whose type that queue reads
    // under its own lock.
    if (!watched->isWidgetType() || event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers();
    if (!modifiers.testFlag(Qt::AltModifier) || modifiers.testFlag(Qt::ControlModifier) || key->text().isEmpty()
        || !key->text().at(0).isPrint())
        return false;
    return takesText(watched);
}

} // namespace platform
