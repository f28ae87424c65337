// The help keys decorator: F1 and both buttons become one help request, everything else passes.
#include "screen/help_keys.hpp"

#include <gtest/gtest.h>

namespace varnok {
namespace {

TEST(HelpKeys, TurnTheHelpKeysIntoOneRequestAndPassTheRest) {
    ScriptedKeys script{"F1", "MouseBoth@3,7", "None", "Alt-F1", "MouseLeft@2,2", "Esc", "a"};
    HelpKeys keys(script);
    const Event expected[] = {
        {key::HelpRequest}, {key::HelpRequest, 3, 7}, // "None" is skipped
        {key::AltF1},       {key::MouseLeft, 2, 2},   {key::Esc}, {key::character('a')},
    };
    for (const Event& want : expected) {
        EXPECT_EQ(keys.next(), want) << nameOf(want);
    }
    EXPECT_TRUE(script.empty());
}

} // namespace
} // namespace varnok
