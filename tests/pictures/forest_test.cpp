// The paired forest plot's scene: every study's row, values where they are written and drawn,
// no overlapping text for a hundred studies, and PDF pages that carry each study once.
#include "examples.hpp"
#include "pictures/scenes.hpp"
#include "scene_checks.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace varnok::pictures {
namespace {

using namespace checks;

TEST(ForestPlot, WritesEachStudysRowInOrder) {
    const std::vector<StudyPoint> studies = {examples::study("Okafor 1995", 45, 12, 5, 88),
                                             examples::study("Lindqvist 1996", 9, 0, 1, 20)};
    const Scene scene = forestScene(studies, std::nullopt);
    ASSERT_EQ(scene.pages.size(), 1u);
    const Page& page = scene.pages[0];
    const std::vector<TextItem> labels = texts(page, "study-label");
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_EQ(labels[0].text, "Okafor 1995");
    EXPECT_EQ(labels[1].text, "Lindqvist 1996");
    EXPECT_LT(labels[0].at.y, labels[1].at.y);
    std::vector<std::string> counts;
    for (const TextItem& count : texts(page, "count")) {
        counts.push_back(count.text);
    }
    EXPECT_EQ(counts, (std::vector<std::string>{"45", "12", "5", "88", "9", "0", "1", "20"}));
    // Sensitivity 45/50 = 0.90 with Wilson limits 0.79 to 0.96; specificity 88/100 = 0.88.
    EXPECT_EQ(texts(page, "sensitivity-value")[0].text, "0.90 (0.79\u20130.96)");
    EXPECT_EQ(texts(page, "specificity-value")[0].text, "0.88 (0.80\u20130.93)");
    EXPECT_EQ(texts(page, "specificity-value")[1].text, "1.00 (0.84\u20131.00)");
    EXPECT_TRUE(texts(page, "summary-label").empty());
    EXPECT_TRUE(paths(page, "summary-diamond").empty());
}

// The heads name the level the limits were found at, whatever it is.
TEST(ForestPlot, HeadsNameTheLevelOfTheLimits) {
    for (const auto& [level, head] :
         {std::pair{0.95, "(95% CI)"}, std::pair{0.9, "(90% CI)"}, std::pair{0.99, "(99% CI)"}}) {
        StudyPoint study = examples::study("Okafor 1995", 45, 12, 5, 88);
        study.level = level;
        const Scene scene = forestScene({study}, std::nullopt);
        const Page& page = scene.pages.at(0);
        int named = 0;
        for (const TextItem& text : texts(page, "header")) {
            named += text.text == head ? 1 : 0;
        }
        EXPECT_EQ(named, 2) << head;
    }
}

TEST(ForestPlot, DrawsPointsAndLimitsWhereTheAxisSaysTheyAre) {
    const std::vector<StudyPoint> studies = {examples::study("Okafor 1995", 45, 12, 5, 88)};
    const Page page = forestScene(studies, examples::pooled()).pages[0];
    const std::vector<TextItem> ticks = texts(page, "tick-label");
    ASSERT_EQ(ticks.size(), 12u); // 0.0 to 1.0 by 0.2 on each axis
    EXPECT_EQ(ticks[0].text, "0.0");
    EXPECT_EQ(ticks[5].text, "1.0");
    const StudyPoint& study = studies[0];
    const MarkItem point = marks(page, "sensitivity-point")[0];
    const PathItem limits = paths(page, "sensitivity-interval")[0];
    EXPECT_NEAR(point.centre.x, alongTicks(ticks[0], ticks[5], study.sensitivity.estimate), 1e-6);
    EXPECT_NEAR(limits.points[0].x, alongTicks(ticks[0], ticks[5], study.sensitivity.lower), 1e-6);
    EXPECT_NEAR(limits.points[1].x, alongTicks(ticks[0], ticks[5], study.sensitivity.upper), 1e-6);
    const MarkItem specificity = marks(page, "specificity-point")[0];
    EXPECT_NEAR(specificity.centre.x, alongTicks(ticks[6], ticks[11], study.specificity.estimate),
                1e-6);
    // The summary's diamond spans its limits, its points at the estimate.
    const std::vector<PathItem> diamonds = paths(page, "summary-diamond");
    ASSERT_EQ(diamonds.size(), 2u);
    EXPECT_TRUE(diamonds[0].closed);
    EXPECT_NEAR(diamonds[0].points[0].x, alongTicks(ticks[0], ticks[5], 0.76), 1e-6);
    EXPECT_NEAR(diamonds[0].points[1].x, alongTicks(ticks[0], ticks[5], 0.81), 1e-6);
    EXPECT_NEAR(diamonds[0].points[2].x, alongTicks(ticks[0], ticks[5], 0.85), 1e-6);
    EXPECT_EQ(texts(page, "summary-value")[0].text, "0.81 (0.76\u20130.85)");
    EXPECT_GT(texts(page, "summary-label")[0].at.y, texts(page, "study-label")[0].at.y);
}

TEST(ForestPlot, StudyWithoutDiseasedSaysSoAndDrawsNoSensitivity) {
    const std::vector<StudyPoint> studies = {examples::study("No cases", 0, 3, 0, 40)};
    const Page page = forestScene(studies, std::nullopt).pages[0];
    EXPECT_EQ(texts(page, "sensitivity-value")[0].text, "not defined");
    EXPECT_TRUE(paths(page, "sensitivity-interval").empty());
    EXPECT_TRUE(marks(page, "sensitivity-point").empty());
    EXPECT_EQ(marks(page, "specificity-point").size(), 1u);
}

TEST(ForestPlot, LongLabelsAreCutToTheirColumnWithoutOverlap) {
    const std::vector<StudyPoint> studies = {
        examples::study(std::string(200, 'W') + " et al.", 10, 2, 3, 30),
        examples::study("Short", 10, 2, 3, 30)};
    const Scene scene = forestScene(studies, examples::pooled());
    const std::vector<TextItem> labels = texts(scene.pages[0], "study-label");
    EXPECT_NE(labels[0].text.find("\u2026"), std::string::npos);
    EXPECT_EQ(layoutFault(scene.pages[0], scene.width), "");
}

TEST(ForestPlot, HundredStudiesNeverOverlapOnOnePictureOrOnPages) {
    const std::vector<StudyPoint> studies = examples::review(100);
    for (const double pageHeight : {unlimitedHeight, a4Height}) {
        const Scene scene = forestScene(studies, examples::pooled(), pageHeight);
        std::vector<std::string> labels;
        for (const Page& page : scene.pages) {
            EXPECT_EQ(layoutFault(page, scene.width), "") << pageHeight;
            EXPECT_EQ(texts(page, "header").size(), 9u);
            EXPECT_EQ(texts(page, "tick-label").size(), 12u);
            for (const TextItem& label : texts(page, "study-label")) {
                labels.push_back(label.text);
            }
            if (std::isfinite(pageHeight)) {
                EXPECT_DOUBLE_EQ(page.height, a4Height);
            }
        }
        ASSERT_EQ(labels.size(), 100u) << pageHeight;
        for (std::size_t i = 0; i < 100; ++i) {
            EXPECT_EQ(labels[i], studies[i].label);
        }
        // The summary is written once, on the last page.
        EXPECT_EQ(texts(scene.pages.back(), "summary-label").size(), 1u);
        std::size_t summaries = 0;
        for (const Page& page : scene.pages) {
            summaries += texts(page, "summary-label").size();
        }
        EXPECT_EQ(summaries, 1u);
    }
    EXPECT_EQ(forestScene(studies, examples::pooled(), unlimitedHeight).pages.size(), 1u);
    EXPECT_GT(forestScene(studies, examples::pooled(), a4Height).pages.size(), 1u);
}

TEST(ForestPlot, SummaryNeverFallsOffAFullLastPage) {
    // Around a page's worth of studies the summary may need a page of its own rows.
    for (int count = 55; count <= 80; ++count) {
        const Scene scene = forestScene(examples::review(count), examples::pooled(), a4Height);
        for (const Page& page : scene.pages) {
            ASSERT_EQ(layoutFault(page, scene.width), "") << count;
            for (const PathItem& path : page.paths) {
                for (const Point& point : path.points) {
                    ASSERT_LE(point.y, page.height) << count << " " << path.role;
                }
            }
        }
        std::size_t rows = 0;
        for (const Page& page : scene.pages) {
            rows += texts(page, "study-label").size();
        }
        EXPECT_EQ(rows, static_cast<std::size_t>(count));
    }
}

} // namespace
} // namespace varnok::pictures
