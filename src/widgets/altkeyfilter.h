#pragma once

#include <QObject>

namespace platform {

// Keeps an Alt+letter from typing into a text field. On the desktop Kestal's
// dialogs were made for, Alt with a letter is a mnemonic and nothing else;
// Qt hands one that no control in view claims (a mnemonic of another
// notebook page, a slip of the finger) to the field with the focus as its
// letter, which then goes into the value OK stores. The filter sees a key
// only after the shortcuts have had it, so every mnemonic still works;
// Ctrl+Alt (AltGr on some keyboards) and keys without text pass untouched.
class AltKeyFilter : public QObject {
    Q_OBJECT

public:
    // Installs one filter on the running application; a second call adds
    // none.
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace platform
