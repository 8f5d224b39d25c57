/*
 * Tests platform::MessageBox. Its chained calls fill in a MessageBoxRequest, and its failure
 * factory picks the buttons from an IException's severity. With no handler installed, show()
 * answers with the default button instead of waiting for input.
 */
#include "platform/iexception.h"
#include "platform/messagebox.h"

#include <gtest/gtest.h>

using platform::MessageBox;
using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;

TEST(MessageBox, AWordedBoxIsTheUsualBoxUnlessToldOtherwise)
{
    // An unconfigured box has no owner, an empty title, an OK button as default button 1, help id
    // 0, and can be moved.
    const platform::MessageBoxRequest plain = MessageBox("text", MessageIcon::error).request();
    EXPECT_EQ(plain.owner, nullptr);
    EXPECT_EQ(plain.title, "");
    EXPECT_EQ(plain.text, "text");
    EXPECT_EQ(plain.icon, MessageIcon::error);
    EXPECT_EQ(plain.buttons, MessageButtons::ok);
    EXPECT_EQ(plain.defaultButton, 1);
    EXPECT_EQ(plain.helpId, 0u);
    EXPECT_TRUE(plain.moveable);

    // Each call returns the builder, so settings stack up. owner with a name sets the title, and
    // fixed() clears moveable.
    const platform::MessageBoxRequest asked = MessageBox("delete?", MessageIcon::warning)
                                                  .owner(nullptr, "Panel")
                                                  .buttons(MessageButtons::okCancel, 2)
                                                  .help(308)
                                                  .fixed()
                                                  .request();
    EXPECT_EQ(asked.title, "Panel");
    EXPECT_EQ(asked.buttons, MessageButtons::okCancel);
    EXPECT_EQ(asked.defaultButton, 2);
    EXPECT_EQ(asked.helpId, 308u);
    EXPECT_FALSE(asked.moveable);

    // Naming the owner alone keeps a title given before.
    EXPECT_EQ(MessageBox("t", MessageIcon::none).title("Own").owner(nullptr).request().title, "Own");
}

TEST(MessageBox, AFailureOffersRetryOnlyWhenItIsRecoverable)
{
    const IException lasting("disk gone", 0, IException::Severity::unrecoverable);
    const IException passing("drive not ready", 0, IException::Severity::recoverable);
    // An unrecoverable failure offers only OK, while a recoverable one offers Retry and Cancel.
    const platform::MessageBoxRequest once = MessageBox::failure(lasting).request();
    const platform::MessageBoxRequest again = MessageBox::failure(passing).request();
    EXPECT_EQ(once.text, "disk gone");
    EXPECT_EQ(once.icon, MessageIcon::error);
    EXPECT_EQ(once.buttons, MessageButtons::ok);
    EXPECT_EQ(again.buttons, MessageButtons::retryCancel);
}

TEST(MessageBox, WithoutAHandlerTheDefaultButtonAnswers)
{
    // Headless tools install no handler and must never wait for a person.
    struct Case {
        MessageButtons buttons;
        int defaultButton;
        MessageResult expected;
    };
    // The default button counts from 1 within the button set; for example, okCancel with 2 answers
    // cancel.
    const Case cases[] = {
        {MessageButtons::ok, 1, MessageResult::ok},
        {MessageButtons::okCancel, 1, MessageResult::ok},
        {MessageButtons::okCancel, 2, MessageResult::cancel},
        {MessageButtons::yesNo, 1, MessageResult::yes},
        {MessageButtons::yesNo, 2, MessageResult::no},
        {MessageButtons::retryCancel, 1, MessageResult::retry},
        {MessageButtons::retryCancel, 2, MessageResult::cancel},
    };
    // Installs an empty handler and keeps the old one, which is restored afterwards so later tests
    // see the handler they had before.
    const platform::MessageBoxHandler previous = platform::setMessageBoxHandler({});
    for (const Case& c : cases) {
        EXPECT_EQ(MessageBox("question", MessageIcon::query).buttons(c.buttons, c.defaultButton).show(),
                  c.expected);
    }
    platform::setMessageBoxHandler(previous);
}
