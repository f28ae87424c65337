// Mouse reports in both forms as presses: one press code per press, with the most buttons held.
#include "screen/input_mouse.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnok {
namespace {

TEST(MousePresses, ReportsAddUpToOnePressWithTheMostButtonsHeld) {
    struct Case {
        const char* what;
        std::vector<std::string> reports;
        // The name of the press after the last report, "" for none.
        std::string press;
    };
    const Case cases[] = {
        {"a left click", {"\033[<0;16;9M", "\033[<0;16;9m"}, "MouseLeft@9,16"},
        {"a press still held", {"\033[<0;16;9M"}, ""},
        {"both buttons, where the first went down",
         {"\033[<0;10;5M", "\033[<2;11;5M", "\033[<0;11;5m", "\033[<2;11;5m"},
         "MouseBoth@5,10"},
        {"with Ctrl held", {"\033[<16;3;4M", "\033[<16;3;4m"}, "MouseLeft@4,3"},
        {"wheel turns and motion change nothing",
         {"\033[<0;3;4M", "\033[<64;3;4M", "\033[<32;5;4M", "\033[<0;5;4m"},
         "MouseLeft@4,3"},
        {"a wheel turn alone", {"\033[<65;3;4M"}, ""},
        {"the old form, released as button 3", {"\033[M 0)", "\033[M#0)"}, "MouseLeft@9,16"},
        {"the old form, the right button", {"\033[M\"!!", "\033[M#!!"}, "MouseRight@1,1"},
        {"a report with a field too many", {"\033[<0;1;1;1M", "\033[<0;1;1;1m"}, ""},
        {"a report with a field missing", {"\033[<0;1M", "\033[<0;1m"}, ""},
    };
    for (const auto& c : cases) {
        MousePresses presses;
        std::optional<Event> last;
        for (const auto& report : c.reports) {
            ASSERT_TRUE(MousePresses::isReport(report)) << c.what;
            last = presses.report(report);
        }
        EXPECT_EQ(last ? nameOf(*last) : "", c.press) << c.what;
    }
}

TEST(MousePresses, OnlyMouseReportsAreReports) {
    for (const char* sequence : {"\033[1;5D", "\033[M 0", "\033[<0;1;1~", "\033OP", "\033[M"}) {
        EXPECT_FALSE(MousePresses::isReport(sequence)) << sequence + 1;
    }
}

} // namespace
} // namespace varnok
