#include "engine/naming.h"

#include <gtest/gtest.h>

namespace {

TEST(Naming, PartNumberHasAtLeastThreeDigits)
{
    for (const auto& [number, text] : std::vector<std::pair<std::uint32_t, std::string>>{
             {0, "000"}, {1, "001"}, {42, "042"}, {999, "999"}, {1000, "1000"}, {4294967295u, "4294967295"}})
        EXPECT_EQ(PartNumberText(number), text);
}

TEST(Naming, AutomaticNamesFollowTheExtensionRule)
{
    struct Case {
        const char* input;
        const char* first;
        const char* second;
    };
    for (const auto& c : std::vector<Case>{
             {"report.txt", "/out/report.000", "/out/report.001"},
             {"a.c", "/out/a.000", "/out/a.001"},
             {"x.y.z", "/out/x.000", "/out/x.001"},
             {".ab", "/out/.000", "/out/.001"},
             {"data.tar.gz", "/out/data.tar.gz000", "/out/data.tar.gz001"},
             {"archive.html", "/out/archive.html000", "/out/archive.html001"},
             {"file.", "/out/file.000", "/out/file.001"},
             {"readme", "/out/readme000", "/out/readme001"},
             {"abc", "/out/abc000", "/out/abc001"},
             {"my file.txt", "/out/my file.000", "/out/my file.001"}}) {
        EXPECT_EQ("/out/" + ApplyExtensionRule(c.input, 0), c.first) << c.input;
        EXPECT_EQ("/out/" + ApplyExtensionRule(c.input, 1), c.second) << c.input;
    }
    EXPECT_EQ(ApplyExtensionRule("report.txt", 1000), "report.1000");
}

TEST(Naming, NumberingFromAChosenName)
{
    struct Case {
        const char* first;
        std::vector<const char*> following;
    };
    for (const auto& c : std::vector<Case>{
             {"/out/f.000", {"/out/f.001", "/out/f.002", "/out/f.003", "/out/f.004", "/out/f.005", "/out/f.006",
                             "/out/f.007", "/out/f.008", "/out/f.009", "/out/f.010"}},
             {"/out/f.1", {"/out/f.2", "/out/f.3"}},
             {"/out/f.099", {"/out/f.100"}},
             {"/out/data", {"/out/data001", "/out/data001002", "/out/data001002003"}},
             {"/out/f.html", {"/out/f.html001", "/out/f.html001002"}},
             // Only the file name is numbered: a dot in a directory, or a
             // directory that looks like an extension, is left alone.
             {"/old.dir/f.000", {"/old.dir/f.001", "/old.dir/f.002"}},
             {"/out/v.9/a", {"/out/v.9/a001", "/out/v.9/a001002"}},
             // Longer numbers grow the extension and keep the dot.
             {"/out/f.9", {"/out/f.10", "/out/f.11"}},
             {"/out/f.999", {"/out/f.1000", "/out/f.1000002"}},
             // An extension without leading digits reads as 0.
             {"/out/f.txt", {"/out/f.tx1", "/out/f.tx1"}}}) {
        std::string name = c.first;
        std::uint32_t partCounter = 1;
        for (const char* expected : c.following) {
            name = ApplyNumberingRule(name, partCounter++);
            EXPECT_EQ(name, expected) << c.first;
        }
    }
}

} // namespace
