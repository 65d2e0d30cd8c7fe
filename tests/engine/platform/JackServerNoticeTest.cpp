// The notices about the JACK server follow it: the loss is said once and, once the
// server is back, withdrawn in favour of the return, beside whatever else is shown.
#include <gtest/gtest.h>

#include "engine/core/Notices.h"
#include "engine/platform/JackServerNotice.h"

namespace clavis {
namespace {

TEST(JackServerNotice, TheServerComingBackReplacesTheNoticeThatItWentAway) {
    Notices notices;
    notices.Post("No SoundFont found");
    JackServerNotice jack(notices);
    auto texts = [&] {
        std::vector<std::string> shown;
        for (const auto& notice : notices.Shown()) shown.push_back(notice.text);
        return shown;
    };
    jack.Update(true);
    EXPECT_EQ(texts().size(), 1u) << "connected: nothing to say";

    jack.Update(false);
    jack.Update(false);
    ASSERT_EQ(texts().size(), 2u) << "said once";
    EXPECT_NE(texts()[1].find("has gone away"), std::string::npos) << texts()[1];

    jack.Update(true);
    ASSERT_EQ(texts().size(), 2u);
    EXPECT_EQ(texts()[0], "No SoundFont found");
    EXPECT_EQ(texts()[1], "The JACK server is back: sound is on again.") << "in the place of the loss";

    // Lost again after the return was dismissed: said again; and answered again.
    notices.Dismiss(notices.Shown()[1].id);
    jack.Update(false);
    ASSERT_EQ(texts().size(), 2u);
    EXPECT_NE(texts()[1].find("has gone away"), std::string::npos);
    jack.Update(true);
    EXPECT_EQ(texts()[1], "The JACK server is back: sound is on again.");
}

}  // namespace
}  // namespace clavis
